#include "core/files/FileSorting.h"

#include <algorithm>

#include "core/util/TextRules.h"

namespace quorvel {

namespace {

std::int64_t listedSize(const FileEntry& entry) {
    if (entry.kind.isDirectory()) return -1;
    return entry.size.value_or(-1);
}

FileEntry::Time dateKey(const FileEntry& entry) {
    return entry.modified.value_or(FileEntry::Time::min());
}

}  // namespace

bool FileSorting::nameLess(const FileEntry& a, const FileEntry& b) {
    return TextRules::current().localizedStandardCompare(a.name, b.name) < 0;
}

std::vector<FileEntry> FileSorting::sortedRows(std::vector<FileEntry> entries,
                                               const std::vector<FileSortDescriptor>& descriptors,
                                               const SizeKey& sizeKey) {
    const FileSortDescriptor order =
        descriptors.empty() ? FileSortDescriptor{kNameKey, true} : descriptors.front();
    const bool up = order.ascending;
    if (order.key == kSizeKey) {
        const SizeKey key = sizeKey ? sizeKey : SizeKey(listedSize);
        std::vector<std::pair<std::int64_t, FileEntry>> keyed;
        keyed.reserve(entries.size());
        for (auto& entry : entries) keyed.emplace_back(key(entry), std::move(entry));
        std::stable_sort(keyed.begin(), keyed.end(), [up](const auto& a, const auto& b) {
            if (a.first != b.first) return up ? a.first < b.first : a.first > b.first;
            return nameLess(a.second, b.second);
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
    } else if (order.key == kDateKey) {
        std::stable_sort(entries.begin(), entries.end(), [up](const auto& a, const auto& b) {
            const auto da = dateKey(a), db = dateKey(b);
            if (da == db) return nameLess(a, b);
            return up ? da < db : da > db;
        });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [up](const auto& a, const auto& b) {
            return up ? nameLess(a, b) : nameLess(b, a);
        });
    }
    return entries;
}

FileSortDescriptor FileSorting::firstClick(const std::string& key) {
    return {key, key != kSizeKey && key != kDateKey};
}

std::vector<FileSortDescriptor> FileSorting::clicked(const std::vector<FileSortDescriptor>& current,
                                                     const std::string& key) {
    std::vector<FileSortDescriptor> next;
    if (!current.empty() && current.front().key == key)
        next.push_back({key, !current.front().ascending});
    else
        next.push_back(firstClick(key));
    for (const auto& descriptor : current)
        if (descriptor.key != key) next.push_back(descriptor);
    return next;
}

}  // namespace quorvel
