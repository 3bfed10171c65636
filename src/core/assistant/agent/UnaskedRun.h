#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {
class ParsedCommand;
}

namespace quorvel::UnaskedRun {

// What runs for a command that the agent may run without asking because it only reads.
//
// Every such command starts with the variables of the environment cleared that would have a
// reading program start another (pagers, editors, diff programs, LESSOPEN, git's own) or
// write a file (*TRACE*). sort and git keep their temporary files in a private folder that
// goes with the run.
//
// git starts programs that its configuration and a repository's files name (fsmonitor,
// hooks, diff and filter drivers, pagers, signature checkers, help viewers), so a read-only
// git command in a hostile repository would run them unasked. The script switches all of
// those off through git's configuration from the environment, which outranks every file,
// keeps git diff from refreshing the index, and asks git's diff commands to leave drivers
// out, so everything still reads normally. The same holds in the repository's submodules,
// whose own configuration is read as well. git named by its path
// skips the request to leave drivers out: in a repository that names one, a form that shows
// diffs is stopped before it runs, and asked about.
//
// Before that, the checks of UnaskedGuards for the programs whose configuration decides what
// they start and reach (kubectl, docker); a check that cannot vouch for the run, and a git
// the prelude cannot make safe, stop the script before the command with the run's mark
// (UnaskedGuards::markLine, put first by the caller), so that the user is asked instead.
//
// None when the command could undo that (its own GIT_ variables, or env, which can clear
// the environment): such a command has to be asked about.
std::optional<std::string> script(const ParsedCommand& command);
std::optional<std::string> script(std::string_view command);

}  // namespace quorvel::UnaskedRun
