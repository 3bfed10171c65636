#pragma once

#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

namespace quorvel {

// A find primary that writes a file or runs a program.
bool isFindAction(std::string_view word);

// The finer rules for programs of the read-only set that can also write, change system state
// or run another program through some of their arguments. The arguments are shell words.
// Programs without such uses pass.
bool argumentsStayReadOnly(std::string_view program,
                           const std::vector<shelltext::ShellWord>& arguments);

// git config words (from "config" on) that only read the configuration.
bool gitConfigOnlyReads(const std::vector<shelltext::ShellWord>& words);

// A sed script (the -e texts joined by line feeds) with no command or flag that writes a file
// or runs a command, and that this reading follows to its end.
bool sedScriptIsReadOnly(std::string_view script);

}  // namespace quorvel
