#pragma once

#include <string_view>

namespace quorvel {

class ParsedCommand;

// True when the command line can only inspect: it writes, deletes, changes no system state
// and starts no other program. Anything the rules cannot vouch for is not read-only. Pure;
// callable from any thread.
bool isReadOnlyCommand(const ParsedCommand& command);
bool isReadOnlyCommand(std::string_view command);

}  // namespace quorvel
