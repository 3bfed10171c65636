#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/util/SharedText.h"

namespace quorvel {

// One item of a listed folder (on this computer or on a host) or one search hit. A plain
// value: rows and selections refer to it by id(), its full path.
struct FileEntry {
    // What sort of item it is; an "other" kind carries a one-character code ("b", "c", "s",
    // "p" from a listing, "?" for anything the local lister can't name).
    class Kind {
      public:
        enum class Case : std::uint8_t { regular, directory, symlink, other };

        constexpr Kind(Case value = Case::regular) : value_(value) {}
        static constexpr Kind other(char code) { return Kind(Case::other, code); }

        constexpr Case value() const { return value_; }
        // The code of an "other" kind; 0 for the rest.
        constexpr char code() const { return code_; }
        constexpr bool isDirectory() const { return value_ == Case::directory; }
        constexpr bool isSymlink() const { return value_ == Case::symlink; }
        constexpr bool isRegular() const { return value_ == Case::regular; }
        constexpr bool isOther() const { return value_ == Case::other; }

        constexpr bool operator==(const Kind&) const = default;

      private:
        constexpr Kind(Case value, char code) : value_(value), code_(code) {}
        Case value_;
        char code_ = 0;
    };

    using Time = std::chrono::system_clock::time_point;

    // Shared by the entries of one listing, as are the owner, group and permission texts.
    SharedText directoryPath;
    std::string name;
    Kind kind;
    // Kept beside the kind, whose padding it fills.
    std::optional<bool> symlinkIsDirectory;
    // False when the listing gave only the day (ls prints a year instead of the time of
    // day for old files): the time then stands at midnight and is not to be shown.
    bool modifiedTimeOfDayKnown = true;
    // True when the host's tools could not tell the item's exact name (its ls writes what it
    // can't show as "?", and nothing else named it): the name is ls's, and reaches no file.
    bool nameUncertain = false;
    std::optional<std::int64_t> size;
    std::optional<Time> modified;
    // The nine permission characters of the mode as ls prints them; empty when unknown.
    SharedText permissions;
    SharedText owner;
    SharedText group;
    std::optional<std::int64_t> linkCount;
    std::optional<SharedText> linkTarget;

    bool operator==(const FileEntry&) const = default;

    // The full path: the folder, "/" unless the folder already ends with one, the name.
    std::string id() const;
    // The same path written over into.
    void writeId(std::string& into) const;
    static std::string fullPath(std::string_view directoryPath, std::string_view name);

    // "–" for a folder or an unknown size, else the byte count in the file style.
    std::string sizeText() const;
    // A GIO content type: inode/directory, inode/symlink, or for a regular file the type of
    // its name's extension; application/octet-stream when nothing more is known.
    std::string contentType() const;
    // The Kind row of the information panel.
    std::string kindDescription() const;
    // The permissions in octal ("755", "4755"); empty unless there are exactly nine.
    std::string octalMode() const;
    // Whether opening it means entering it: a folder, or a link to a folder or to
    // something unknown.
    bool opensAsFolder() const;
    // A regular file, or a link that is not known to lead to a folder.
    bool isFileLike() const;

    static constexpr const char* kGenericDataType = "application/octet-stream";
    static constexpr const char* kFolderType = "inode/directory";
    static constexpr const char* kLinkType = "inode/symlink";
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::FileEntry> {
    std::size_t operator()(const quorvel::FileEntry& entry) const noexcept;
};
