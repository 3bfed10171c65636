#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/files/DirectorySize.h"
#include "core/files/FileEntry.h"

namespace quorvel {

// What the file information panel shows of one entry, section by section.
struct FileInfoRow {
    enum class Style {
        plain,
        selectable,  // names and paths the user may copy
        monospaced,
        secondary,   // greyed
        progress,    // a spinner before the text
        lowerBound,  // the value, and a caption under it
    };
    std::string label;  // empty for the one row of a section without labels
    std::string value;
    Style style = Style::plain;
    std::string caption;
    bool operator==(const FileInfoRow&) const = default;
};

struct FileInfoSection {
    std::string header;  // empty: no header
    std::vector<FileInfoRow> rows;
    bool operator==(const FileInfoSection&) const = default;
};

class FileInfoRows {
  public:
    static constexpr const char* kEmptyTitle = N_("No Selection");
    static constexpr const char* kEmptyDescription =
        N_("Select a file in the browser to see its details.");

    // folderSize: the measured state of the entry when it is a folder.
    static std::vector<FileInfoSection> sections(const FileEntry& entry,
                                                 const std::optional<DirectorySize>& folderSize);
    // "18 kB (18,342 bytes)".
    static std::string fileSizeText(std::int64_t bytes);
    static std::string dateText(FileEntry::Time date, bool withTimeOfDay = true);
};

}  // namespace quorvel
