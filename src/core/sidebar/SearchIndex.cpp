#include "core/sidebar/SearchIndex.h"

#include <algorithm>
#include <thread>

#include "core/util/TextRules.h"

namespace quorvel {

namespace {
// Below this many items a thread costs more than it saves.
constexpr std::size_t kItemsPerThread = 1024;
constexpr unsigned kMaximumThreads = 8;
}  // namespace

void SearchIndex::matchRange(const std::string& filter, std::size_t begin, std::size_t end,
                             std::vector<char>& result) const {
    const auto& rules = TextRules::current();
    for (std::size_t i = begin; i < end; ++i)
        result[i] = std::any_of(texts_[i].begin(), texts_[i].end(), [&](const std::string& text) {
            return rules.localizedStandardContains(text, filter);
        });
}

std::vector<bool> SearchIndex::matches(const std::string& filter) const {
    std::vector<char> result(texts_.size(), 0);
    unsigned threads =
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaximumThreads);
    threads =
        static_cast<unsigned>(std::min<std::size_t>(threads, texts_.size() / kItemsPerThread + 1));
    std::size_t chunk = (texts_.size() + threads - 1) / threads;
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            std::size_t begin = std::min(texts_.size(), t * chunk);
            std::size_t end = std::min(texts_.size(), begin + chunk);
            workers.emplace_back(
                [this, &filter, begin, end, &result] { matchRange(filter, begin, end, result); });
        }
        matchRange(filter, 0, std::min(chunk, texts_.size()), result);
    }
    return {result.begin(), result.end()};
}

}  // namespace quorvel
