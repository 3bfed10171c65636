#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace quorvel {

// The Recent section of a sidebar tab: nothing below 6 saved items; otherwise the items that
// were ever used, most recently used first (equal dates keep list order), at most 5.
template <class T>
std::vector<std::shared_ptr<T>> recentItems(const std::vector<std::shared_ptr<T>>& items) {
    constexpr std::size_t kMinimumItemCount = 6;
    constexpr std::size_t kMaximumRecentCount = 5;
    if (items.size() < kMinimumItemCount) return {};
    std::vector<std::shared_ptr<T>> used;
    for (const auto& item : items)
        if (item->lastUsedAt()) used.push_back(item);
    std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) {
        return *a->lastUsedAt() > *b->lastUsedAt();
    });
    if (used.size() > kMaximumRecentCount) used.resize(kMaximumRecentCount);
    return used;
}

}  // namespace quorvel
