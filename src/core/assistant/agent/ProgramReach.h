#pragma once

#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

// What one invocation of a program may do beyond the program itself: start another program
// (a shell, a pager, a helper named in an option) or reach another host. The allow-list lets
// through only invocations that do neither, and no read-only command may reach another host.
namespace quorvel {

// Programs whose ordinary use runs other programs, code given to them, or commands on another
// host or as another user, or that these rules cannot read well enough to vouch for: allowing
// one by name would allow anything. A program given by any path is judged by its own name.
bool alwaysLeavesTheProgram(std::string_view program);

// Whether this invocation may start another program or reach another host, read by the
// program's own rules: options wherever its parser reads them, abbreviated long options,
// joined short options. A program without rules is taken at its word. A word whose value the
// shell fills in later fails the rules of the programs that have any.
bool mayLeaveTheProgram(std::string_view program,
                        const std::vector<shelltext::ShellWord>& arguments);

}  // namespace quorvel
