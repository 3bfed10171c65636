#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quorvel::test {

// Whether one strace line of a command's processes shows it doing what a read-only command
// must not: starting a program other than those its segments name, opening a file for
// writing, changing a file, or connecting anywhere but the computer's own look-up of users and
// groups (a host name look-up reaches a name server). Returns why; none when
// the call is harmless. The attempt counts, whatever its result.
//
// `programs` holds the names of the programs that the command's segments start (git too when
// the agent's git prelude runs).
std::optional<std::string> readOnlyBreach(std::string_view straceLine,
                                          const std::set<std::string>& programs);

}  // namespace quorvel::test
