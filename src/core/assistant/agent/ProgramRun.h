#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

// The program a command line segment really runs, past the wrappers in front of it, and the
// command text a shell, su, ssh or eval is handed to run.
namespace quorvel::secretreaders {

// One word of a command as the parser read it: as written (raw) and as the program gets it
// (text).
using Word = shelltext::ShellWord;

// The program a command runs, past sudo, env, xargs and the like, with its words.
struct ProgramRun {
    std::string name;
    std::vector<Word> arguments;
    // Run by xargs: its file operands come from the input.
    bool operandsFromInput = false;
    // Run in a folder a wrapper chose (sudo -i, sudo -D dir, env -C dir).
    bool movesFolder = false;
};

// `words` start at the program word (assignments before it left out). env with nothing to
// run is the program env.
ProgramRun programRun(const std::vector<Word>& words);

// The command line that the program runs as a command of its own: sh -c, su -c, eval, the
// command ssh runs on the other host. None for any other program.
std::optional<std::string> nestedCommand(const ProgramRun& run);

// Table lookups over names kept in a vector: the name is one of them; the word is a long
// option that getopt_long would take for one of them.
bool isAmong(std::string_view name, const std::vector<std::string_view>& names);
bool abbreviatesAny(std::string_view word, const std::vector<std::string_view>& longs);

}  // namespace quorvel::secretreaders
