#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/WaitReason.h"

// Private keys and credential files: reading one sends a secret to the AI service, so a tool
// use that reads one always asks first, in every mode and on every host.
namespace quorvel {

class ParsedCommand;

// Whether a command line reads a secret (SecretPolicy): a path: names it in any word or input
// redirection, quotes and expansions aside, other than as the operand of a program that reads no
// file contents (ls, stat …); searches or copies a tree that holds one (grep -r /root, tar c /);
// prints the environment or a tool's stored secret; or hands a file-reading program a path that
// only the running command knows ("$f", $(…), xargs). Command lines given to sh -c, su -c, eval and
// ssh are read the same way, and "cd" moves the directory that relative paths are read against. A
// run in a directory that is not known reads every relative name as one worked out when it runs.
// Variables that the command does not set itself come from the environment: expanding one counts as
// printing it. Every word is read as the shell reads it (ShellCommandText).
//
// credentialRead says why; none when nothing shows that it reads one.
std::optional<WaitReason> credentialRead(const ParsedCommand& command,
                                         const std::optional<std::string>& directory = {});
bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory = {});
bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory = {});

// A name that a command may read, to be looked up on the host once the command is about to
// run: where a glob, "~" or $PWD leads, what a link or a folder reached through one really is,
// and what a file holds, only the host can tell.
struct ReadName {
    // Shell text: the command's own word where the shell expands it (a glob, brace list, "~",
    // $HOME, $PWD or $OLDPWD, known to do nothing else), else the name itself.
    std::string word;
    // The folder it is read in, where the command moved before (cd); none: the run's own.
    std::optional<std::string> folder;
    bool expands = false;
    // Read with everything under it (grep -r, tar, git grep …).
    bool wholeTree = false;
    // What its files hold is judged too; git's commands that show history read it from the
    // repository's objects, not from the files, and are judged by the names alone.
    bool judgeContents = true;
    bool operator==(const ReadName&) const = default;
};
struct ReadNames {
    std::vector<ReadName> names;
    // Why some name cannot be looked up before the command runs (it is read on another host,
    // in a folder only the running command knows, or named in a file): no run of it can be
    // vouched for.
    std::optional<WaitReason> unresolvable = std::nullopt;
};

// The names that a command line which reads no secret by its words may read, for judging
// again as the host resolves them and by what the files hold: every word of a program that
// may open a file (operands, option values), and what input is redirected from; none when
// its words already read a secret.
std::optional<ReadNames> namesReadWhenRun(const ParsedCommand& command,
                                          const std::optional<std::string>& directory);

}  // namespace quorvel
