#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/files/FileEntry.h"

namespace quorvel {

// One column sort of the file table: the column's key ("name", "size", "date") and its
// direction.
struct FileSortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const FileSortDescriptor&) const = default;
};

// The orders of the file table. Every order is a stable sort; folders are not grouped.
class FileSorting {
  public:
    // The size key of an entry: bytes, or -1 when unknown (below every real size).
    using SizeKey = std::function<std::int64_t(const FileEntry&)>;

    // Sorted by the first descriptor (the others are earlier clicks and are ignored); name
    // ascending when there is none. Without sizeKey, folders count as unknown.
    static std::vector<FileEntry> sortedRows(std::vector<FileEntry> entries,
                                             const std::vector<FileSortDescriptor>& descriptors,
                                             const SizeKey& sizeKey = {});

    // The descriptor of a first click on a column: names A to Z, sizes and dates largest
    // and newest first.
    static FileSortDescriptor firstClick(const std::string& key);
    // The descriptors after a click on a column header: the same column again reverses it.
    static std::vector<FileSortDescriptor> clicked(const std::vector<FileSortDescriptor>& current,
                                                   const std::string& key);

    static constexpr const char* kNameKey = "name";
    static constexpr const char* kSizeKey = "size";
    static constexpr const char* kDateKey = "date";
};

}  // namespace quorvel
