/*
 * Answers questions about the local user and machine from the user database, GLib, the os-release
 * file and /proc. Each reader falls back to a default or to none instead of failing. Text read
 * from /proc passes through validUTF8, so callers always get valid UTF-8.
 */
#include "platform/LocalSystem.h"

#include <glib.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>

namespace quorvel {

namespace {

std::string validUTF8(const std::string& bytes) {
    // Invalid byte sequences are replaced; the result is a new allocation, freed below after
    // copying.
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

// os-release values follow shell quoting; a value is one word.
std::string unquoteOSReleaseValue(const std::string& raw) {
    // Values without matching surrounding quotes are returned as they stand.
    if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front())
        return raw;
    std::string value;
    bool escaped = false;
    for (char c : raw.substr(1, raw.size() - 2)) {
        // Backslash escapes only inside double quotes; within single quotes it stays literal.
        if (!escaped && c == '\\' && raw.front() == '"') {
            escaped = true;
            continue;
        }
        value += c;
        escaped = false;
    }
    return value;
}

}  // namespace

std::string LocalSystem::loginShell() {
    // An empty shell field counts as none known.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return entry->pw_shell;
    for (const char* shell : {"/bin/zsh", "/bin/bash"}) {
        if (access(shell, X_OK) == 0) return shell;
    }
    return "/bin/sh";
}

std::string LocalSystem::homeDirectory() { return g_get_home_dir(); }

std::string LocalSystem::hostName() { return g_get_host_name(); }

std::string LocalSystem::operatingSystemName(const std::string& osReleasePath) {
    std::ifstream file(osReleasePath);
    const std::string key = "PRETTY_NAME=";
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = unquoteOSReleaseValue(line.substr(key.size()));
        // An empty value is skipped so a later PRETTY_NAME line may serve; an unreadable file ends
        // in "Linux".
        if (!value.empty()) return value;
    }
    return "Linux";
}

std::optional<std::string> LocalSystem::workingDirectoryOfProcess(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the returned length bounds the text.
    ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0) return std::nullopt;
    return validUTF8(std::string(buffer, static_cast<std::size_t>(length)));
}

std::optional<std::string> LocalSystem::programNameOfProcess(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // getline drops the newline that ends the name.
    if (!std::getline(in, name) || name.empty()) return std::nullopt;
    return validUTF8(name);
}

}  // namespace quorvel
