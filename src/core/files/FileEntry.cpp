/*
 * Turns a listed entry's raw fields into what the table shows and decides with: its full path,
 * size text, a content type guessed by GIO from the extension alone, a readable kind, an octal
 * mode read from the ls-style permission string, and whether it opens as a folder or acts like a
 * file. The std::hash specialization folds every field into one seed.
 */
#include "core/files/FileEntry.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "base/Translation.h"
#include "core/util/ByteCountFormat.h"

namespace quorvel {

namespace {

// Placeholder shown where a size is unknown or does not apply.
constexpr const char* kMissingValue = "\u2013";

// The extension as a file manager reads it: the text after the last dot of the name,
// unless that dot starts the name or ends it.
std::string_view pathExtension(std::string_view name) {
    // Examples: "a.tar.gz" gives "gz"; ".bashrc" and "notes." give none.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string typeForExtension(std::string_view extension) {
    if (extension.empty()) return FileEntry::kGenericDataType;
    // The type is looked up by extension alone, never by a whole well-known file name.
    // GIO calls every guess from a name alone uncertain; it is still the best there is.
    const std::string probe = "file." + std::string(extension);
    std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(probe.c_str(), nullptr, 0, nullptr), g_free);
    // Unknown types and inode/ types fall back to the generic data type.
    if (!type || g_content_type_is_unknown(type.get()) || g_str_has_prefix(type.get(), "inode/"))
        return FileEntry::kGenericDataType;
    return type.get();
}

int tripletDigit(std::string_view triplet) {
    int digit = 0;
    if (triplet[0] == 'r') digit += 4;
    if (triplet[1] == 'w') digit += 2;
    // Lowercase s and t carry execute; uppercase S and T mean the special bit without execute, so
    // they add nothing.
    if (triplet[2] == 'x' || triplet[2] == 's' || triplet[2] == 't') digit += 1;
    return digit;
}

}  // namespace

std::string FileEntry::fullPath(std::string_view directoryPath, std::string_view name) {
    std::string path;
    path.reserve(directoryPath.size() + name.size() + 1);
    path.append(directoryPath);
    // A slash joins the two unless the folder already ends with one: "/" and "etc" give "/etc",
    // "/home" and "a" give "/home/a"; an empty folder gives "/name".
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

std::string FileEntry::id() const { return fullPath(directoryPath.str(), name); }

// Builds the same text as id into the caller's buffer, reusing its storage.
void FileEntry::writeId(std::string& into) const {
    into.assign(directoryPath.str());
    if (into.empty() || into.back() != '/') into += '/';
    into += name;
}

std::string FileEntry::sizeText() const {
    // Folders and entries without a known size show the placeholder.
    if (kind.isDirectory() || !size) return kMissingValue;
    return ByteCountFormat::file(*size);
}

std::string FileEntry::contentType() const {
    switch (kind.value()) {
        case Kind::Case::directory:
            return kFolderType;
        case Kind::Case::symlink:
            return kLinkType;
        case Kind::Case::other:
            return kGenericDataType;
        case Kind::Case::regular:
            break;
    }
    return typeForExtension(pathExtension(name));
}

std::string FileEntry::kindDescription() const {
    switch (kind.value()) {
        case Kind::Case::directory:
            return _("Folder");
        case Kind::Case::symlink:
            return _("Symbolic link");
        case Kind::Case::other:
            switch (kind.code()) {
                case 's':
                    return _("Socket");
                case 'p':
                    return _("Named pipe");
                case 'b':
                case 'c':
                    return _("Device");
                default:
                    return _("Special file");
            }
        case Kind::Case::regular:
            break;
    }
    const std::string type = contentType();
    if (type == kGenericDataType) return _("Document");
    std::unique_ptr<gchar, decltype(&g_free)> description(
        g_content_type_get_description(type.c_str()), g_free);
    // GIO may give no description or an empty one; both read as Document.
    if (!description || !*description) return _("Document");
    return description.get();
}

std::string FileEntry::octalMode() const {
    // Anything but exactly nine permission characters gives an empty mode.
    if (permissions.size() != 9) return {};
    const std::string_view mode(permissions.str());
    int special = 0;
    // The special digit sums 4 for s or S in the owner's execute slot, 2 for s or S in a later
    // one, and 1 for t or T anywhere.
    if (mode[2] == 's' || mode[2] == 'S') special += 4;
    if (mode[5] == 's' || mode[5] == 'S' || mode[8] == 's' || mode[8] == 'S') special += 2;
    if (mode[2] == 't' || mode[2] == 'T' || mode[5] == 't' || mode[5] == 'T' || mode[8] == 't' ||
        mode[8] == 'T')
        special += 1;
    std::string digits;
    // Without special bits the mode has three digits. Example: "rwsr-xr-t" gives special 5 and
    // digits 7, 5, 5, so "5755".
    if (special != 0) digits += static_cast<char>('0' + special);
    for (std::size_t start : {0, 3, 6})
        digits += static_cast<char>('0' + tripletDigit(mode.substr(start, 3)));
    return digits;
}

bool FileEntry::opensAsFolder() const {
    // A link whose target kind is unknown counts as a folder here and also as file-like below.
    return kind.isDirectory() || (kind.isSymlink() && symlinkIsDirectory.value_or(true));
}

bool FileEntry::isFileLike() const {
    return kind.isRegular() || (kind.isSymlink() && symlinkIsDirectory != true);
}

}  // namespace quorvel

std::size_t std::hash<quorvel::FileEntry>::operator()(
    const quorvel::FileEntry& entry) const noexcept {
    std::size_t seed = 0;
    auto mix = [&seed](std::size_t value) {
        // Each field folds into the seed in turn, so the order of the calls below is part of the
        // hash.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string> text;
    mix(text(entry.directoryPath.str()));
    mix(text(entry.name));
    mix(static_cast<std::size_t>(entry.kind.value()));
    mix(static_cast<std::size_t>(entry.kind.code()));
    // Absent optional fields mix a small constant of their own instead of a hashed value.
    mix(entry.size ? std::hash<std::int64_t>{}(*entry.size) : 1);
    mix(entry.modified ? std::hash<std::int64_t>{}(entry.modified->time_since_epoch().count()) : 2);
    mix(text(entry.permissions.str()));
    mix(text(entry.owner.str()));
    mix(text(entry.group.str()));
    mix(entry.linkCount ? std::hash<std::int64_t>{}(*entry.linkCount) : 3);
    mix(entry.linkTarget ? text(entry.linkTarget->str()) : 4);
    // A known link kind adds 5 or 6, an unknown one 7, keeping the three cases apart.
    mix(entry.symlinkIsDirectory ? static_cast<std::size_t>(*entry.symlinkIsDirectory) + 5 : 7);
    mix(entry.modifiedTimeOfDayKnown ? 8 : 9);
    mix(entry.nameUncertain ? 10 : 11);
    return seed;
}
