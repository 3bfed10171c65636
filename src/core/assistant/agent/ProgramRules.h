#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

// What the approval rules know of each program, one entry per program name: whether it only
// reads, and with which arguments; whether one invocation may start another program or reach
// another host. Every rule that judges a program looks it up here.
namespace quorvel {

using ArgumentWords = std::vector<shelltext::ShellWord>;
using WordsRule = std::function<bool(const ArgumentWords&)>;

struct ProgramRule {
    enum class ReadOnly {
        never,
        always,           // but for writesWith and staysReadOnly
        byFirstArgument,  // only with one of readOnlyFirstArguments first
    };
    ReadOnly readOnly = ReadOnly::never;
    // With none at all, such a program only reads when this set is empty.
    std::set<std::string_view> readOnlyFirstArguments;
    // Arguments, as plainly written words, with which it writes after all (sed -i, sort -o).
    std::function<bool(const std::vector<std::string>&)> writesWith;
    // The finer reading over the shell's words: whether it still only reads. A word whose
    // value the shell fills in later fails it.
    WordsRule staysReadOnly;

    // Its ordinary use runs other programs, code given to it, or commands on another host or
    // as another user: allowing it by name would allow anything.
    bool alwaysLeaves = false;
    // Whether this invocation may start another program or reach another host.
    WordsRule leaves;
    // A word whose value the shell fills in later counts as leaving, unless the rule above
    // judges such words itself.
    bool leavesJudgesUnreadableWords = false;
};

// The entry for a program name (letter case counts); none for a program the rules do not know.
const ProgramRule* programRule(std::string_view name);

// Whether the program's ordinary use leaves it; a program given by any path is judged by its
// own name, and a family of interpreters by its prefix (python3.12).
bool alwaysLeavesTheProgram(std::string_view name);

// Whether this invocation may start another program or reach another host, read by the
// program's own rules. A program without rules is taken at its word.
bool mayLeaveTheProgram(std::string_view name, const ArgumentWords& arguments);

}  // namespace quorvel
