/*
 * Builds a flat index over items made of text fields: all texts are joined into one string, with
 * end offsets per field and per item. When the text rules allow it, printable ASCII fields are
 * stored lowered and searched with a plain substring find; every other field uses the locale-aware
 * contains. search splits the items among threads. matchingItems caches the last result and, when
 * the filter only grows, searches again just the earlier hits plus the items that have collated
 * fields.
 */
#include "core/sidebar/SearchIndex.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "core/util/TextRules.h"

namespace quorvel {

namespace {
// Below this many collated texts a thread costs more than it saves.
constexpr std::size_t kTextsPerThread = 4096;
// The thread count is also capped by hardware_concurrency.
constexpr unsigned kMaximumThreads = 8;

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
}  // namespace

// Whether plain matching applies is fixed once, from the text rules current at construction.
SearchIndex::SearchIndex() : plain_(TextRules::current().asciiContainsIsPlain()) {}

SearchIndex::SearchIndex(const std::vector<std::vector<std::string>>& texts) : SearchIndex() {
    // Totals are counted first, so reserve allocates each buffer once.
    std::size_t bytes = 0;
    std::size_t fields = 0;
    for (const auto& item : texts) {
        fields += item.size();
        for (const auto& text : item) bytes += text.size();
    }
    reserve(texts.size(), fields, bytes);
    for (const auto& item : texts) {
        for (const auto& text : item) add(text);
        endItem();
    }
}

void SearchIndex::reserve(std::size_t items, std::size_t texts, std::size_t bytes) {
    texts_.reserve(bytes);
    fieldEnds_.reserve(texts);
    lowered_.reserve(texts);
    itemEnds_.reserve(items);
}

void SearchIndex::add(std::string_view text) {
    // Lowered only when plain matching applies and the whole text is printable ASCII; any other
    // text stays as given and counts as collated.
    const bool lowered = plain_ && TextRules::isPrintableAscii(text);
    const auto begin = texts_.size();
    texts_ += text;
    if (lowered)
        for (auto c = texts_.begin() + static_cast<std::ptrdiff_t>(begin); c != texts_.end(); ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    // Each field's start is the previous field's end (0 for the first).
    fieldEnds_.push_back(static_cast<std::uint32_t>(texts_.size()));
    lowered_.push_back(lowered);
    if (!lowered) {
        ++collatedTexts_;
        itemCollated_ = true;
    }
    // Any new text makes the cached result stale.
    last_.reset();
}

void SearchIndex::endItem() {
    // Pushed before itemEnds_ grows, so the value is this item's index, and the list stays
    // ascending for set_union.
    if (itemCollated_) collatedItems_.push_back(static_cast<std::uint32_t>(itemEnds_.size()));
    itemCollated_ = false;
    itemEnds_.push_back(static_cast<std::uint32_t>(fieldEnds_.size()));
    last_.reset();
}

// plain is the lowered filter when the lowered texts may be searched plainly, else null.
bool SearchIndex::itemMatches(std::size_t item, const std::string& filter,
                              const std::string* plain) const {
    const auto& rules = TextRules::current();
    // Item k's fields run from itemEnds_[k-1] (0 for k = 0) up to itemEnds_[k].
    for (std::size_t field = item == 0 ? 0 : itemEnds_[item - 1]; field < itemEnds_[item];
         ++field) {
        const auto text = this->text(field);
        // A plain find needs both a plain filter and a lowered field; otherwise the collated
        // contains is used.
        if (plain && lowered_[field] ? text.find(*plain) != std::string_view::npos
                                     : rules.localizedStandardContains(text, filter))
            return true;
    }
    return false;
}

std::vector<std::uint32_t> SearchIndex::search(const std::string& filter, bool plain,
                                               const std::vector<std::uint32_t>* among) const {
    // With among, k indexes into among, and the item is (*among)[k].
    const std::size_t count = among ? among->size() : size();
    // Uses char, not bool, so each thread writes its own bytes without sharing packed words.
    std::vector<char> found(count, 0);
    const std::string lowered = plain ? asciiLowered(filter) : std::string();
    const std::string* plainFilter = plain ? &lowered : nullptr;
    const auto searchRange = [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            found[k] = itemMatches(among ? (*among)[k] : k, filter, plainFilter);
    };
    // In a plain search only collated texts are slow; otherwise every field counts.
    const std::size_t collated = plain ? collatedTexts_ : fieldEnds_.size();
    unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaximumThreads);
    // Example: 10000 collated texts give 10000/4096+1 = 3 threads at most; under 4096 there is one
    // thread and no worker.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, collated / kTextsPerThread + 1));
    // Rounded up: 10 items over 3 threads make chunk 4, giving [0,4), [4,8) and [8,10). Begins are
    // clamped, so extra threads get empty ranges.
    const std::size_t chunk = (count + threads - 1) / threads;
    {
        // The jthreads join when this block ends, so found is complete before it is read.
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            const std::size_t begin = std::min(count, t * chunk);
            const std::size_t end = std::min(count, begin + chunk);
            workers.emplace_back([&searchRange, begin, end] { searchRange(begin, end); });
        }
        // The calling thread searches the first chunk itself.
        searchRange(0, std::min(chunk, count));
    }
    std::vector<std::uint32_t> items;
    items.reserve(static_cast<std::size_t>(std::count(found.begin(), found.end(), 1)));
    for (std::size_t k = 0; k < count; ++k)
        if (found[k]) items.push_back(among ? (*among)[k] : static_cast<std::uint32_t>(k));
    return items;
}

std::vector<bool> SearchIndex::matches(const std::string& filter) const {
    std::vector<bool> result(size(), false);
    // An empty filter matches nothing.
    if (filter.empty()) return result;
    const bool plain = plain_ && TextRules::isPrintableAscii(filter);
    for (const auto item : search(filter, plain, nullptr)) result[item] = true;
    return result;
}

const std::vector<std::uint32_t>& SearchIndex::matchingItems(const std::string& filter) const {
    // The returned reference stays valid until a call with another filter, or until add or
    // endItem.
    if (last_ && last_->filter == filter) return last_->items;
    const bool plain = plain_ && TextRules::isPrintableAscii(filter);
    std::vector<std::uint32_t> items;
    if (filter.empty()) {
        // Nothing to look for: no item matches, as with matches().
    } else if (last_ && plain && last_->plain && !last_->filter.empty() &&
               filter.starts_with(last_->filter)) {
        // A plain search is monotonic: an ASCII text without the shorter filter cannot hold
        // the longer one. Collated texts are not (an expansion such as "æ" holds "ae" but not
        // "a"), so their items are searched again whatever they gave before.
        std::vector<std::uint32_t> among;
        among.reserve(last_->items.size() + collatedItems_.size());
        // Both inputs are ascending. Example: earlier hits {2,7} and collated items {3,7} give
        // {2,3,7}.
        std::ranges::set_union(last_->items, collatedItems_, std::back_inserter(among));
        items = search(filter, plain, &among);
    } else {
        items = search(filter, plain, nullptr);
    }
    // The plain flag is cached too, so a plain filter never narrows from a result that was
    // searched another way.
    last_ = Last{filter, plain, std::move(items)};
    return last_->items;
}

}  // namespace quorvel
