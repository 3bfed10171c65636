#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// A destination or a whole ssh command line read into its parts.
struct SSHCommandLine {
    // Absent when the text names no user; present (maybe empty) when it holds an "@".
    std::optional<std::string> user;
    std::string host;  // never empty
    std::int64_t port = 22;

    bool operator==(const SSHCommandLine&) const = default;
};

// Reads text typed into the quick-add field or given in a link: blanks (U+0020 only)
// separate the words, a leading "ssh" is dropped, "-p N" sets the port, other options are
// skipped (their values are not), and the first other word is [user@]host, split at its
// last "@" as ssh splits a destination (so "a@corp@db1" is user a@corp on db1). Absent when no
// non-empty host is found. Names are not checked here: callers apply SSHNameRule.
std::optional<SSHCommandLine> parseSSHCommandLine(std::string_view text);

}  // namespace quorvel
