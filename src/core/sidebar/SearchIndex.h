#pragma once

#include <cstddef>
#include <cstdint>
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
    SearchIndex() = default;
    explicit SearchIndex(const std::vector<std::vector<std::string>>& texts);

    std::size_t size() const { return itemEnds_.size(); }
    // For each item: whether filter is contained, by the localized standard rule, in one of
    // its texts.
    std::vector<bool> matches(const std::string& filter) const;

  private:
    std::string_view text(std::size_t field) const {
        const std::size_t begin = field == 0 ? 0 : fieldEnds_[field - 1];
        return std::string_view(texts_).substr(begin, fieldEnds_[field] - begin);
    }
    void matchRange(const std::string& filter, const std::string* plain, std::size_t begin,
                    std::size_t end, std::vector<char>& result) const;

    std::string texts_;
    std::vector<std::uint32_t> fieldEnds_;  // where each text ends in texts_
    std::vector<char> lowered_;             // whether each text is the lowered ASCII form
    std::vector<std::uint32_t> itemEnds_;   // where each item's texts end, in texts
    std::size_t collatedTexts_ = 0;         // texts that an ASCII filter still collates
};

}  // namespace quorvel
