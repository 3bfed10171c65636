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
    // Each name's collation key is made once; the sort then compares plain bytes.
    struct Keyed {
        std::string name;
        std::int64_t size = 0;
        FileEntry::Time date;
        std::size_t index;
    };
    const auto& rules = TextRules::current();
    const SizeKey size = sizeKey ? sizeKey : SizeKey(listedSize);
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Keyed item{rules.localizedStandardSortKey(entries[i].name), 0, {}, i};
        if (order.key == kSizeKey) item.size = size(entries[i]);
        if (order.key == kDateKey) item.date = dateKey(entries[i]);
        keyed.push_back(std::move(item));
    }
    if (order.key == kSizeKey) {
        std::stable_sort(keyed.begin(), keyed.end(), [up](const Keyed& a, const Keyed& b) {
            if (a.size != b.size) return up ? a.size < b.size : a.size > b.size;
            return a.name < b.name;
        });
    } else if (order.key == kDateKey) {
        std::stable_sort(keyed.begin(), keyed.end(), [up](const Keyed& a, const Keyed& b) {
            if (a.date != b.date) return up ? a.date < b.date : a.date > b.date;
            return a.name < b.name;
        });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [up](const Keyed& a, const Keyed& b) {
            return up ? a.name < b.name : b.name < a.name;
        });
    }
    std::vector<FileEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& item : keyed) sorted.push_back(std::move(entries[item.index]));
    return sorted;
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
