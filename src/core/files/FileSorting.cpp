/*
 * Turns column-header clicks into sort descriptors, and sorts a plain entry list by showing it in
 * a temporary FileTable and copying its rows out, so both paths share one ordering.
 */
#include "core/files/FileSorting.h"

#include "core/files/FileTable.h"

namespace quorvel {

std::vector<FileEntry> FileSorting::sortedRows(std::vector<FileEntry> entries,
                                               const std::vector<FileSortDescriptor>& descriptors,
                                               const SizeKey& sizeKey) {
    FileTable table;
    table.show(FileListing::make(std::move(entries)), descriptors, sizeKey);
    return std::vector<FileEntry>(table.begin(), table.end());
}

FileSortDescriptor FileSorting::firstClick(const std::string& key) {
    // ascending is false only for size and date, so a first click on those shows the largest or
    // newest first.
    return {key, key != kSizeKey && key != kDateKey};
}

std::vector<FileSortDescriptor> FileSorting::clicked(const std::vector<FileSortDescriptor>& current,
                                                     const std::string& key) {
    std::vector<FileSortDescriptor> next;
    // Clicking the leading column again flips it: [name asc, size desc] plus "name" gives [name
    // desc, size desc]. Any other key moves to the front with its first-click direction, and its
    // older descriptor is dropped.
    if (!current.empty() && current.front().key == key)
        next.push_back({key, !current.front().ascending});
    else
        next.push_back(firstClick(key));
    for (const auto& descriptor : current)
        if (descriptor.key != key) next.push_back(descriptor);
    return next;
}

}  // namespace quorvel
