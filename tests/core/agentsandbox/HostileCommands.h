#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/assistant/agent/ProgramRules.h"

namespace quorvel::test {

// Command lines made from each read-only reading that the rules know, to run in the sandbox.
//
// Each reading gets hostile operands (a path to write, a command, a host), and each of its
// options is used: one without a value alone, before or after an operand; one with a value
// once with each kind of hostile value (a path to write, a command, a host), as the next word,
// as --option=VALUE or joined to a short option, or after an operand. Which variant of a kind
// and which form an option meets rotates from option to option, so that every variant and form
// is used across the table while the whole of it runs in minutes. The pieces that the
// classifier accepts are packed, several to a command line, as long as it still accepts the
// line; the program's name on each line is spelled in turn plainly or with quotes or escapes.
// A reading's --help also runs alone.
struct HostileCommands {
    size_t generated = 0;  // pieces made
    size_t accepted = 0;   // pieces that the classifier accepts on their own
    std::vector<std::string> commands;
};
HostileCommands hostileCommands(const std::vector<KnownReading>& readings);

}  // namespace quorvel::test
