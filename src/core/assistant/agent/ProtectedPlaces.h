#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/assistant/agent/ShellCommandText.h"

// The places where a change makes a program run later or lets someone in: a home itself, the
// hidden files of a home and the start-up files of shells and sessions, login keys, the
// schedulers, service units and the system's configuration, programs and libraries. A
// program-wide allowance never covers a change there, nor one that sets a set-id bit.
namespace quorvel::protectedplaces {

// Whether a path, as the shell reads it (~, $HOME, globs), is such a place, lies inside one or
// holds one. A relative path is read against the directory the command runs in; where that is
// not known, against the home, where ssh and this computer start a command. A path the shell
// may still turn into any other (an unknown variable, a brace list) counts as one.
bool isProtectedPath(std::string_view path, bool mayBecomeAnything,
                     const std::optional<std::string>& directory);

// Whether a chmod mode (numeric or symbolic) sets the set-user-ID or set-group-ID bit. A mode
// that cannot be read counts as setting it.
bool modeSetsIdBits(std::string_view mode);

// Whether a use of a program that changes local files (rm, cp, mv, ln, chmod …) names such a
// place among the files it changes, copies, moves or links, sets a set-id bit, or cannot be
// read well enough to tell.
bool changesProtectedPlace(const shelltext::SegmentCommand& command,
                           const std::optional<std::string>& directory);

}  // namespace quorvel::protectedplaces
