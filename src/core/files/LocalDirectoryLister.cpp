/*
 * Lists a folder of this computer. It reads the folder's names with readdir, then describes each
 * with lstat as a FileEntry. resolvedPath gives the absolute path that a listing shows, expanding
 * a leading tilde through HOME or the account database. Within one listing, the folder path,
 * permission strings and owner and group names are shared through one SharedTextPool and one
 * AccountNames. Each uid or gid is therefore looked up once. Cancellation is checked before
 * reading and then every 512 entries.
 */
#include "core/files/LocalDirectoryLister.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/Translation.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// For an empty user, HOME wins when it holds an absolute path. Otherwise, and for any named user,
// the account database answers. An unknown account, or a record too big for the buffer, gives an
// empty string, which expandTilde takes as "leave the path as it is".
std::string homeOf(const std::string& user) {
    if (user.empty()) {
        const char* home = std::getenv("HOME");
        if (home && *home == '/') return home;
    }
    std::vector<char> buffer(16384);
    passwd record{};
    passwd* found = nullptr;
    if (user.empty())
        ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found);
    else
        ::getpwnam_r(user.c_str(), &record, buffer.data(), buffer.size(), &found);
    return found && found->pw_dir ? found->pw_dir : std::string();
}

std::string expandTilde(const std::string& path) {
    if (path.empty() || path.front() != '~') return path;
    const auto slash = path.find('/');
    // For "~alice/docs" the user is "alice" and the slash sits at 6, so the result is alice's home
    // plus "/docs". For "~" or "~/x" the user is empty and the current account's home is used.
    const std::string user =
        path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = homeOf(user);
    if (home.empty()) return path;
    return slash == std::string::npos ? home : home + path.substr(slash);
}

std::string accountName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd record{};
    passwd* found = nullptr;
    ::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found);
    return found && found->pw_name ? Utf8Text::decodedLossily(found->pw_name) : std::string();
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group record{};
    group* found = nullptr;
    ::getgrgid_r(gid, &record, buffer.data(), buffer.size(), &found);
    return found && found->gr_name ? Utf8Text::decodedLossily(found->gr_name) : std::string();
}

// The first time an id is seen, its name is looked up once, interned and cached. An id with no
// account is cached as an empty name, so it is not looked up again either.
template <class Id>
SharedText knownName(std::unordered_map<Id, SharedText>& known, Id id, SharedTextPool& texts,
                     std::string (*lookUp)(Id)) {
    if (const auto found = known.find(id); found != known.end()) return found->second;
    return known.emplace(id, texts.intern(lookUp(id))).first->second;
}

// Sockets and character and block devices get ls's type letters. Any other type gets '?'.
FileEntry::Kind kindOf(mode_t mode) {
    using Case = FileEntry::Kind::Case;
    if (S_ISDIR(mode)) return Case::directory;
    if (S_ISLNK(mode)) return Case::symlink;
    if (S_ISREG(mode)) return Case::regular;
    if (S_ISSOCK(mode)) return FileEntry::Kind::other('s');
    if (S_ISCHR(mode)) return FileEntry::Kind::other('c');
    if (S_ISBLK(mode)) return FileEntry::Kind::other('b');
    return FileEntry::Kind::other('?');
}

std::optional<std::string> readLink(const std::string& path) {
    // readlink neither ends the text with NUL nor reports truncation. A result that fills the
    // buffer may be cut short, so the buffer doubles (4096, 8192, and so on) until the target fits
    // with room to spare.
    std::vector<char> buffer(4096);
    while (true) {
        const auto length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return Utf8Text::decodedLossily(std::string_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> namesIn(const std::string& path) {
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(::opendir(path.c_str()));
    if (!folder) throw std::system_error(errno, std::generic_category(), path);
    std::vector<std::string> names;
    // readdir returns null both at the end and on error, so errno is cleared before each call. It
    // is the only way to tell the two apart.
    errno = 0;
    while (const dirent* item = ::readdir(folder.get())) {
        const std::string_view name(item->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    if (errno != 0) throw std::system_error(errno, std::generic_category(), path);
    return names;
}

}  // namespace

std::unique_ptr<DirectoryLister> LocalDirectoryLister::clone() const {
    return std::make_unique<LocalDirectoryLister>(*this);
}

// A relative path is joined to the working directory, and lexically_normal drops "." and "..".
// With HOME=/home/u, "~/x/../y/" becomes "/home/u/y/" and then "/home/u/y". The loop strips
// trailing slashes but keeps "/" itself.
std::string LocalDirectoryLister::resolvedPath(const std::string& path) {
    fs::path expanded(expandTilde(path));
    if (expanded.is_relative()) {
        std::error_code error;
        expanded = fs::current_path(error) / expanded;
    }
    std::string normal = expanded.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

DirectoryListing LocalDirectoryLister::list(const std::string& path,
                                            const CancellationToken& token) const {
    if (token.isCancelled()) throw CancelledError();
    DirectoryListing listing{resolvedPath(path), {}};
    // stat follows links, so a link to a folder can be listed. The listing keeps the link's own
    // path, because resolvedPath does not resolve links.
    struct stat info {};
    if (::stat(listing.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw ListingError(compose(_("Not a directory: %1"), {listing.path}));
    const auto names = namesIn(listing.path);
    listing.entries.reserve(names.size());
    const SharedText folder(listing.path);
    SharedTextPool texts;
    AccountNames accounts;
    // A big folder takes a while; one the browser no longer wants stops early, so quick
    // changes of folder don't pile up listings that nobody will see.
    constexpr std::size_t kEntriesBetweenChecks = 512;
    for (const auto& name : names) {
        // Checks whenever the entry count is a multiple of 512, zero included, so the first check
        // comes before the first entry.
        if (listing.entries.size() % kEntriesBetweenChecks == 0 && token.isCancelled())
            throw CancelledError();
        listing.entries.push_back(makeEntry(name, folder, texts, accounts));
    }
    return listing;
}

FileEntry LocalDirectoryLister::makeEntry(const std::string& name,
                                          const std::string& directoryPath) {
    SharedTextPool texts;
    AccountNames accounts;
    return makeEntry(name, SharedText(directoryPath), texts, accounts);
}

// When lstat fails (for example, the name vanished after readdir), the entry keeps its name and
// gets an all-dash permission string. Its other fields stay at their defaults.
FileEntry LocalDirectoryLister::makeEntry(const std::string& name, const SharedText& directoryPath,
                                          SharedTextPool& texts, AccountNames& accounts) {
    const std::string fullPath = FileEntry::fullPath(directoryPath.str(), name);
    FileEntry entry;
    entry.directoryPath = directoryPath;
    // The name as the file system has it, so every action finds the same file; views show
    // it decoded.
    entry.name = name;
    struct stat info {};
    if (::lstat(fullPath.c_str(), &info) != 0) {
        entry.permissions = texts.intern(permissionString(0));
        return entry;
    }
    entry.kind = kindOf(info.st_mode);
    entry.size = static_cast<std::int64_t>(info.st_size);
    // Keeps the nanoseconds of the modification time, truncated to the precision of
    // FileEntry::Time.
    entry.modified = FileEntry::Time(std::chrono::duration_cast<FileEntry::Time::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) +
        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    entry.permissions = texts.intern(permissionString(info.st_mode));
    entry.owner = knownName(accounts.owners, info.st_uid, texts, accountName);
    entry.group = knownName(accounts.groups, info.st_gid, texts, groupName);
    entry.linkCount = static_cast<std::int64_t>(info.st_nlink);
    // lstat described the link itself. stat follows it to tell whether the target is a folder,
    // which gives false for a dangling link.
    if (entry.kind.isSymlink()) {
        entry.linkTarget = readLink(fullPath);
        struct stat target {};
        entry.symlinkIsDirectory =
            ::stat(fullPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    return entry;
}

// Takes the owner, group and other bits by shifting 6, 3 and 0. Setuid pairs with owner, setgid
// with group and sticky with other. A special bit shows lowercase with execute and uppercase
// without. So 04755 gives "rwsr-xr-x" and 01666 gives "rw-rw-rwT".
std::string LocalDirectoryLister::permissionString(mode_t mode) {
    std::string text;
    const mode_t specials[] = {S_ISUID, S_ISGID, S_ISVTX};
    for (int index = 0; index < 3; ++index) {
        const mode_t bits = (mode >> (6 - 3 * index)) & 7;
        text += (bits & 4) ? 'r' : '-';
        text += (bits & 2) ? 'w' : '-';
        const bool execute = bits & 1;
        if (mode & specials[index]) {
            const char mark = index == 2 ? 't' : 's';
            text += execute ? mark : static_cast<char>(mark - 'a' + 'A');
        } else {
            text += execute ? 'x' : '-';
        }
    }
    return text;
}

}  // namespace quorvel
