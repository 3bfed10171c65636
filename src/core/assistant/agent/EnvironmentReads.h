#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a command line reads of the environment through the shell's own expansions, and the
// commands it hides inside them.
namespace quorvel::secretreaders {

// Whether the command line expands a variable that it has not set itself before that point,
// other than those the system sets for every command (HOME, PATH, PWD …): in a run, any other
// value comes from the environment, where tokens and passwords are passed, and an echo, an
// error message or a file name made of it shows it. Names read by arithmetic ("$((x+1))")
// count, and so does an indirect expansion ("${!name}"). Text in single quotes is not
// expanded here; a nested command that gets it is read again where it runs.
bool expandsEnvironment(std::string_view text);

// The command lines that command and process substitutions run ("$(…)", "`…`", "<(…)",
// ">(…)"), outermost first, to be read as commands of their own.
std::vector<std::string> substitutedCommands(std::string_view text);

}  // namespace quorvel::secretreaders
