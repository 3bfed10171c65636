#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A command as the approval sheet shows it: control characters, and the invisible characters
// that can make a command read differently from what runs (bidirectional overrides, zero-width
// characters), become visible stand-ins. Line feeds and tabs stay as they are. Text that is not
// valid UTF-8 shows its bytes as stand-ins too.
std::string visibleCommandText(std::string_view command);

// The command an edited text stands for: every stand-in turned back into its character, so an
// unedited text gives the command exactly.
std::string commandFromVisibleText(std::string_view text);

}  // namespace quorvel
