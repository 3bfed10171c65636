#pragma once

#include <string_view>

#include "core/assistant/agent/CredentialPaths.h"
#include "core/assistant/agent/ProgramRun.h"
#include "core/assistant/agent/WaitReason.h"

// How programs reach secrets without naming a key file: by reading a whole tree, by printing
// the environment or a store, or by reading a file whose name only the running command knows.
namespace quorvel::secretreaders {

// Programs that look at names, sizes and modes but never at what a file holds, and that read
// no list of names from a file either (ls, stat, du …).
bool readsNoContents(const ProgramRun& run);

// The files a program's words name for it to read, by the program table's description of its
// options, so that every spelling of an option (short, long, "=value", in a cluster) reads
// alike: each value of an option that names a file it reads, or a file listing them, with the
// word that holds it; and the option, as given, that has it read files whose names only a file
// tells (--files-from, sha256sum -c). None when the table cannot read every word.
struct NamedFiles {
    struct File {
        std::size_t word = 0;  // the index of the argument that holds the value
        std::string name;
    };
    std::vector<File> files;
    std::optional<std::string> listedBy;
};
std::optional<NamedFiles> namedFiles(const ProgramRun& run);

// Tools that print a secret from the store or file they keep it in (kubectl config view
// --raw, secret-tool lookup, gpg --export-secret-keys …).
bool printsStoredSecret(const ProgramRun& run);

// Commands that print the environment, where tokens and passwords are passed (env, printenv,
// ps e, set, declare -p, envsubst, awk's ENVIRON, jq's env and $ENV …).
bool printsEnvironment(const ProgramRun& run);

// Programs that run what they are given on another host, or in another user's login (ssh,
// su -): in a folder of their own, where their files cannot be looked up from here.
bool runsElsewhere(const ProgramRun& run);

// Readers of whole folder trees: grep -r, diff -r, tar, find -exec, git grep, git diff …
bool readsTrees(const ProgramRun& run);

// Such a reader that reads the folder it runs in without naming it (grep -r x, git grep x,
// find -exec …).
bool readsTreeOfItsFolder(const ProgramRun& run);

// Why a reader of whole folder trees waits: it is given a folder that holds secrets, or one
// whose place is computed. git's commands that show what files hold read the repository's tree (the
// folder it works in), and with --no-index the folders they are given.
std::optional<WaitReason> readsTreeOfSecrets(const ProgramRun& run,
                                             const credentialpaths::WorkingFolder& folder,
                                             std::string_view commandText);

// Why a program that shows or copies file contents waits: it is given a file operand computed
// only when the command runs ("$f", $(…), `…`, from xargs, or relative to a computed folder): no
// rule can tell what it reads.
std::optional<WaitReason> readsComputedPath(const ProgramRun& run,
                                            const credentialpaths::WorkingFolder& folder,
                                            std::string_view commandText);

// Why a file operand waits when its name is known only as the command runs: computed ("$f",
// $(…)), or relative in a folder that only the running command knows; none when it is known.
std::optional<WaitReason> computedName(const Word& word,
                                       const credentialpaths::WorkingFolder& folder,
                                       std::string_view commandText);

}  // namespace quorvel::secretreaders
