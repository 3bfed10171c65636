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

// Whether "Always Allow" may be offered for the command: it can be read reliably, and every
// segment runs a program the rules know in a way whose every word they know to start no other
// program and reach no other host (it only reads, or makes a known local change such as
// mkdir or systemctl restart). A program the rules do not know is never offered, nor a command
// that puts something in the background, where it would outlive the run.
bool mayOfferAlwaysAllow(const ParsedCommand& command);
bool mayOfferAlwaysAllow(std::string_view command);

// The names that an Always Allow answer with this (possibly edited) command adds to the
// session allow-list: every segment's program, or nothing when Always Allow may not be
// offered for the command.
std::vector<std::string> programsToAllow(std::string_view command);

// Whether the session allow-list lets the command run without asking: every segment's program
// is on the list, Always Allow could be offered for this very command (so only the known uses
// of a listed program pass), and it has no substitution,
// process substitution, parameter expansion, line break or redirection other than to /dev/null
// or a descriptor.
bool isAllowedByAllowList(const ParsedCommand& command, const std::set<std::string>& allowed);
bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed);

}  // namespace quorvel
