#include "core/sidebar/SearchIndex.h"

#include <algorithm>
#include <thread>

#include "core/util/TextRules.h"

namespace quorvel {

namespace {
// Below this many collated texts a thread costs more than it saves.
constexpr std::size_t kTextsPerThread = 4096;
constexpr unsigned kMaximumThreads = 8;

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
}  // namespace

SearchIndex::SearchIndex(const std::vector<std::vector<std::string>>& texts) {
    const bool plain = TextRules::current().asciiContainsIsPlain();
    std::size_t bytes = 0;
    std::size_t fields = 0;
    for (const auto& item : texts) {
        fields += item.size();
        for (const auto& text : item) bytes += text.size();
    }
    texts_.reserve(bytes);
    fieldEnds_.reserve(fields);
    lowered_.reserve(fields);
    itemEnds_.reserve(texts.size());
    for (const auto& item : texts) {
        for (const auto& text : item) {
            const bool lowered = plain && TextRules::isPrintableAscii(text);
            texts_ += lowered ? asciiLowered(text) : text;
            fieldEnds_.push_back(static_cast<std::uint32_t>(texts_.size()));
            lowered_.push_back(lowered);
            if (!lowered) ++collatedTexts_;
        }
        itemEnds_.push_back(static_cast<std::uint32_t>(fieldEnds_.size()));
    }
}

// plain is the lowered filter when the lowered texts may be searched plainly, else null.
void SearchIndex::matchRange(const std::string& filter, const std::string* plain, std::size_t begin,
                             std::size_t end, std::vector<char>& result) const {
    const auto& rules = TextRules::current();
    std::size_t field = begin == 0 ? 0 : itemEnds_[begin - 1];
    for (std::size_t i = begin; i < end; ++i) {
        bool found = false;
        for (; field < itemEnds_[i]; ++field) {
            if (found) continue;
            const auto text = this->text(field);
            found = plain && lowered_[field] ? text.find(*plain) != std::string_view::npos
                                             : rules.localizedStandardContains(text, filter);
        }
        result[i] = found;
    }
}

std::vector<bool> SearchIndex::matches(const std::string& filter) const {
    const std::size_t items = size();
    std::vector<char> result(items, 0);
    if (filter.empty()) return {result.begin(), result.end()};
    std::string lowered;
    const bool plain =
        TextRules::current().asciiContainsIsPlain() && TextRules::isPrintableAscii(filter);
    if (plain) lowered = asciiLowered(filter);
    const std::size_t collated = plain ? collatedTexts_ : fieldEnds_.size();
    unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaximumThreads);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, collated / kTextsPerThread + 1));
    const std::size_t chunk = (items + threads - 1) / threads;
    const std::string* plainFilter = plain ? &lowered : nullptr;
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            const std::size_t begin = std::min(items, t * chunk);
            const std::size_t end = std::min(items, begin + chunk);
            workers.emplace_back([this, &filter, plainFilter, begin, end, &result] {
                matchRange(filter, plainFilter, begin, end, result);
            });
        }
        matchRange(filter, plainFilter, 0, std::min(chunk, items), result);
    }
    return {result.begin(), result.end()};
}

}  // namespace quorvel
