#pragma once

#include <optional>
#include <string_view>

#include "core/assistant/agent/WaitReason.h"

namespace quorvel {

class ParsedCommand;

// True when the command line can only inspect: it writes, deletes, changes no system state
// and starts no other program. Anything the rules cannot vouch for is not read-only. Pure;
// callable from any thread.
bool isReadOnlyCommand(const ParsedCommand& command);
bool isReadOnlyCommand(std::string_view command);

// Why the command is not read-only, naming the first thing that keeps it from being so; none
// when it is.
std::optional<WaitReason> whyNotReadOnly(const ParsedCommand& command);

}  // namespace quorvel
