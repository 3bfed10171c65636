#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

// A copy of the texts that the filter searches, one list per item in list order, so that a
// keystroke can test them on several threads without touching the models.
class SearchIndex {
  public:
    SearchIndex() = default;
    explicit SearchIndex(std::vector<std::vector<std::string>> texts) : texts_(std::move(texts)) {}

    std::size_t size() const { return texts_.size(); }
    // For each item: whether filter is contained, by the localized standard rule, in one of
    // its texts.
    std::vector<bool> matches(const std::string& filter) const;

  private:
    void matchRange(const std::string& filter, std::size_t begin, std::size_t end,
                    std::vector<char>& result) const;

    std::vector<std::vector<std::string>> texts_;
};

}  // namespace quorvel
