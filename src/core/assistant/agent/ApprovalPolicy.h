#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ParsedCommand.h"

namespace quorvel {

// The ordered expressions that mark a command as able to destroy data or take a host down.
// A match always waits for the user, whatever the mode or the allow-list says.
const std::vector<std::string>& catastrophicPatterns();

// The index of the first catastrophic pattern found, case-insensitively, in the normalised
// command (normalizedCommandText); none when no pattern matches. Callable from any thread.
std::optional<std::size_t> firstCatastrophicMatch(const ParsedCommand& command);
std::optional<std::size_t> firstCatastrophicMatch(std::string_view command);
bool isCatastrophicCommand(std::string_view command);

// The program that each segment of the command runs, in order (leading variable assignments
// skipped; the bare name for a program in the system's program directories, else the path).
// Empty when the text cannot be read reliably (open quotes, subshells, substitutions, a
// variable that changes how programs load).
std::vector<std::string> commandPrograms(const ParsedCommand& command);
std::vector<std::string> commandPrograms(std::string_view command);

// What an Always Allow answer remembers, and what lets a command through later: for each
// segment, its program's name when the rules know every word of it to start no other program,
// reach no other host and change nothing where a change makes a program run later or lets
// someone in (protected places, set-id bits); the very use ("systemctl restart nginx", the
// words as the shell passes them) when it starts, stops or changes services, which runs their
// programs. A program's name never covers such a use; its entry covers only itself.
//
// Always Allow may be offered when the command can be read reliably, puts nothing in the
// background, where it would outlive the run, and every segment has an entry. Relative paths
// are read against the directory the command runs in, when it is known.
bool mayOfferAlwaysAllow(const ParsedCommand& command,
                         const std::optional<std::string>& directory = std::nullopt);
bool mayOfferAlwaysAllow(std::string_view command,
                         const std::optional<std::string>& directory = std::nullopt);

// The entries that an Always Allow answer with this (possibly edited) command adds to the
// session allow-list, sorted, each once; nothing when Always Allow may not be offered for it.
std::vector<std::string> allowListEntries(
    std::string_view command, const std::optional<std::string>& directory = std::nullopt);

// An entry that stands for one use of a program rather than for the program.
bool isExactUseEntry(std::string_view entry);

// Whether the session allow-list lets the command run without asking: Always Allow could be
// offered for this very command, every segment's entry is on the list, and it has no
// redirection other than to /dev/null or a descriptor.
bool isAllowedByAllowList(const ParsedCommand& command, const std::set<std::string>& allowed,
                          const std::optional<std::string>& directory = std::nullopt);
bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed,
                          const std::optional<std::string>& directory = std::nullopt);

}  // namespace quorvel
