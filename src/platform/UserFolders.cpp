#include "platform/UserFolders.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

bool isAbsolute(const char* path) { return path && fs::path(path).is_absolute(); }

// The account's own home folder, for when HOME is unset or relative.
fs::path accountHome() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && isAbsolute(entry->pw_dir))
        return entry->pw_dir;
    return "/";
}

fs::path userFolder(const char* variable, const char* glibFolder, const fs::path& underHome) {
    if (const char* value = std::getenv(variable); isAbsolute(value)) return value;
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) return fs::path(home) / underHome;
    // GLib's folder follows the user database when HOME is unset, but it keeps the first
    // value it saw, which may be a relative variable.
    if (isAbsolute(glibFolder)) return glibFolder;
    return accountHome() / underHome;
}

}  // namespace

fs::path UserFolders::dataHome() {
    return userFolder("XDG_DATA_HOME", g_get_user_data_dir(), fs::path(".local") / "share");
}

fs::path UserFolders::cacheHome() {
    return userFolder("XDG_CACHE_HOME", g_get_user_cache_dir(), ".cache");
}

fs::path UserFolders::configHome() {
    return userFolder("XDG_CONFIG_HOME", g_get_user_config_dir(), ".config");
}

std::optional<fs::path> UserFolders::downloads(bool create) {
    std::error_code error;
    if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        isAbsolute(special) && fs::is_directory(special, error))
        return fs::path(special);
    const char* home = std::getenv("HOME");
    const auto folder = (isAbsolute(home) ? fs::path(home) : accountHome()) / "Downloads";
    if (create) fs::create_directory(folder, error);
    if (fs::is_directory(folder, error)) return folder;
    return std::nullopt;
}

}  // namespace quorvel
