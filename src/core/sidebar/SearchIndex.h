#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A copy of the texts that the filter searches, one list per item in list order, so that a
// keystroke can test them on several threads without touching the models. The texts lie back
// to back in one buffer; those of printable ASCII are kept in lower case, so that where the
// locale allows (TextRules::asciiContainsIsPlain) an ASCII filter finds them by a plain search
// instead of the collator's.
class SearchIndex {
  public:
    SearchIndex();
    explicit SearchIndex(const std::vector<std::vector<std::string>>& texts);

    // Texts are given item by item: each text of an item, then endItem().
    void reserve(std::size_t items, std::size_t texts, std::size_t bytes);
    void add(std::string_view text);
    void endItem();

    std::size_t size() const { return itemEnds_.size(); }
    // For each item: whether filter is contained, by the localized standard rule, in one of
    // its texts.
    std::vector<bool> matches(const std::string& filter) const;
    // The places of the items that match filter, in order; valid until the next call. A
    // filter that extends the one before searches only among the items that matched it
    // (typing narrows), and the same filter again is not searched at all.
    const std::vector<std::uint32_t>& matchingItems(const std::string& filter) const;

  private:
    std::string_view text(std::size_t field) const {
        const std::size_t begin = field == 0 ? 0 : fieldEnds_[field - 1];
        return std::string_view(texts_).substr(begin, fieldEnds_[field] - begin);
    }
    bool itemMatches(std::size_t item, const std::string& filter, const std::string* plain) const;
    // The matching items among those listed, or among all when among is null.
    std::vector<std::uint32_t> search(const std::string& filter, bool plain,
                                      const std::vector<std::uint32_t>* among) const;

    bool plain_ = false;  // whether the locale allows the plain search of lowered texts
    std::string texts_;
    std::vector<std::uint32_t> fieldEnds_;      // where each text ends in texts_
    std::vector<char> lowered_;                 // whether each text is the lowered ASCII form
    std::vector<std::uint32_t> itemEnds_;       // where each item's texts end, in texts
    std::vector<std::uint32_t> collatedItems_;  // items with a text that is never searched plainly
    std::size_t collatedTexts_ = 0;             // texts that an ASCII filter still collates
    bool itemCollated_ = false;

    // The last search, main thread only: the next key most often extends it.
    struct Last {
        std::string filter;
        bool plain = false;
        std::vector<std::uint32_t> items;
    };
    mutable std::optional<Last> last_;
};

}  // namespace quorvel
