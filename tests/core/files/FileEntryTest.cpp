/*
 * Checks the values FileEntry derives from its fields: the path from id(), equality and hashing,
 * the size text, the content type and kind description, and the octal form of a permission string.
 * Each test builds entries through entry(), sets only the fields it needs and compares the result
 * with a literal string. Any change in formatting therefore shows up as a plain string mismatch.
 * The size test sets LANG, because separators and unit words follow the locale.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/files/FileEntry.h"
#include "support/ScopedEnvironment.h"

namespace quorvel {
namespace {

using Kind = FileEntry::Kind;

// Sets only the folder, name and kind. Every other field keeps its default; for size that is an
// empty optional, which sizeText shows as a dash.
FileEntry entry(std::string directory, std::string name, Kind kind = Kind::Case::regular) {
    FileEntry made;
    made.directoryPath = std::move(directory);
    made.name = std::move(name);
    made.kind = kind;
    return made;
}

TEST(FileEntry, FullPathJoinsFolderAndNameWithOneSlash) {
    // Each case is folder, name and expected id. A trailing slash on the folder is not doubled,
    // and an empty folder still gives a leading slash. Repeated slashes and .. are kept as given,
    // not normalised.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/", "etc", "/etc"},
        {"/srv/", "x", "/srv/x"},
        {"/home/me", "my notes.txt", "/home/me/my notes.txt"},
        {"", "x", "/x"},
        {"/a//b", "..", "/a//b/.."},
    };
    for (const auto& [directory, name, id] : cases) EXPECT_EQ(entry(directory, name).id(), id);
}

TEST(FileEntry, EqualityAndHashCoverEveryField) {
    auto a = entry("/srv", "log");
    a.size = 10;
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FileEntry>{}(a), std::hash<FileEntry>{}(b));
    // Only the modification time differs, so == sees two entries while id() stays the same. id()
    // is the path alone.
    b.modified = FileEntry::Time(std::chrono::seconds(5));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    // Kind::other carries a character, and two of them are equal only when the characters match.
    // other('-') is still not the regular case.
    EXPECT_NE(Kind::other('c'), Kind::other('b'));
    EXPECT_EQ(Kind::other('c'), Kind::other('c'));
    EXPECT_NE(Kind(Kind::Case::regular), Kind::other('-'));
    // a and b differ, so {a, b, a} keeps two elements. This needs the hash to agree with ==, so
    // that the second a collapses into the first.
    std::unordered_set<FileEntry> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FileEntry, SizeTextUsesTheFileStyleAndADashWhenUnknown) {
    test::ScopedEnvironment environment;
    environment.set("LANG", "en_US.UTF-8");
    auto folder = entry("/", "srv", Kind::Case::directory);
    folder.size = 4096;
    // A folder shows the en dash even with a size stored, so the listing's 4096 never appears.
    EXPECT_EQ(folder.sizeText(), "\u2013");
    auto file = entry("/", "a");
    // A regular file without a size also gets the dash, while a size of 0 gives a number.
    EXPECT_EQ(file.sizeText(), "\u2013");
    file.size = 0;
    EXPECT_EQ(file.sizeText(), "0 bytes");
    file.size = 1;
    EXPECT_EQ(file.sizeText(), "1 byte");
    file.size = 999;
    EXPECT_EQ(file.sizeText(), "999 bytes");
    // Units are decimal with one place: 1500 bytes gives 1.5 kB, and 2,000,000,000 gives 2.0 GB.
    file.size = 1500;
    EXPECT_EQ(file.sizeText(), "1.5 kB");
    file.size = 2'000'000'000;
    EXPECT_EQ(file.sizeText(), "2.0 GB");
    // A block device that has a size is written like a file, not with the folder's dash.
    auto device = entry("/dev", "sda", Kind::other('b'));
    device.size = 1500;
    EXPECT_EQ(device.sizeText(), "1.5 kB");
}

TEST(FileEntry, ContentTypeAndKindDescription) {
    const std::vector<std::tuple<FileEntry, std::string, std::string>> cases = {
        {entry("/", "docs", Kind::Case::directory), "inode/directory", "Folder"},
        {entry("/", "photo.png", Kind::Case::symlink), "inode/symlink", "Symbolic link"},
        {entry("/", "notes.txt"), "text/plain", ""},
        // Names whose guess GIO calls uncertain, as it does for every guess from a name.
        {entry("/", "data.json"), "application/json", ""},
        {entry("/", "index.html"), "text/html", ""},
        {entry("/", "a.qzxv9"), "application/octet-stream", "Document"},
        {entry("/", "Makefile"), "application/octet-stream", "Document"},
        {entry("/", ".bashrc"), "application/octet-stream", "Document"},
        {entry("/", "trailing."), "application/octet-stream", "Document"},
        {entry("/dev", "tty", Kind::other('c')), "application/octet-stream", "Device"},
        {entry("/dev", "sda", Kind::other('b')), "application/octet-stream", "Device"},
        {entry("/run", "s", Kind::other('s')), "application/octet-stream", "Socket"},
        {entry("/run", "p", Kind::other('p')), "application/octet-stream", "Named pipe"},
        {entry("/run", "q", Kind::other('?')), "application/octet-stream", "Special file"},
    };
    // An empty description means the text comes from the content-type database. For those, the
    // loop below only checks that the text is not empty and not Document.
    for (const auto& [item, type, description] : cases) {
        EXPECT_EQ(item.contentType(), type) << item.name;
        if (!description.empty()) {
            EXPECT_EQ(item.kindDescription(), description) << item.name;
        }
    }
    // A known type is described by the content-type database, not as a plain document.
    for (const auto* name : {"notes.txt", "data.json", "index.html", "tool.py"}) {
        const auto text = entry("/", name).kindDescription();
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_NE(text, "Document") << name;
    }
}

TEST(FileEntry, OctalModeOfPermissions) {
    // The string has three rwx groups. s or S in the owner or group execute place adds 4000 or
    // 2000, and t or T in the others' place adds 1000; a capital means that execute bit is off.
    // Trace rw-r-Sr--: setgid gives 2, rw- gives 6, r-S gives 4 and r-- gives 4, so 2644. With no
    // special bits only three digits are written. A tenth character or an empty string gives an
    // empty result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"rwxr-xr-x", "755"},
        {"rwsr-xr-x", "4755"},
        {"rwxrwxrwt", "1777"},
        {"rw-r-Sr--", "2644"},
        {"rwxr-xr-T", "1754"},
        {"rwxr-xr-x@", ""},
        {"", ""},
        {"---------", "000"},
        {"rwSrwsrwT", "7676"},
    };
    for (const auto& [permissions, octal] : cases) {
        auto item = entry("/", "f");
        item.permissions = permissions;
        EXPECT_EQ(item.octalMode(), octal) << permissions;
    }
}

}  // namespace
}  // namespace quorvel
