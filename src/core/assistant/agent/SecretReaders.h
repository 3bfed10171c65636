#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/CredentialPaths.h"

// How programs reach secrets without naming a key file: by reading a whole tree, by printing
// the environment or a store, or by reading a file whose name only the running command knows.
namespace quorvel::secretreaders {

// One word of a command, as written and as the program gets it.
struct Word {
    std::string raw;
    std::string plain;
};

// The program a command runs, past sudo, env, xargs and the like, with its words.
struct ProgramRun {
    std::string name;
    std::vector<Word> arguments;
    // Run by xargs: its file operands come from the input.
    bool operandsFromInput = false;
};

// `words` start at the program word (assignments before it left out).
ProgramRun programRun(const std::vector<Word>& words);

// Programs that look at names, sizes and modes but never at what a file holds, and that read
// no list of names from a file either (ls, stat, du …).
bool readsNoContents(const ProgramRun& run);

// Tools that print a secret from the store or file they keep it in (kubectl config view
// --raw, secret-tool lookup, gpg --export-secret-keys …).
bool printsStoredSecret(const ProgramRun& run);

// Commands that print the environment, where tokens and passwords are passed (env, printenv,
// ps e, set, declare -p …).
bool printsEnvironment(const ProgramRun& run);

// A reader of whole folder trees (grep -r, diff -r, tar, find -exec …) given a folder that
// holds secrets, or one whose place is computed.
bool readsTreeOfSecrets(const ProgramRun& run, const credentialpaths::WorkingFolder& folder,
                        std::string_view commandText);

// A program that shows or copies file contents, given a file operand computed only when the
// command runs ("$f", $(…), `…`, from xargs, or relative to a computed folder): no rule can
// tell what it reads.
bool readsComputedPath(const ProgramRun& run, const credentialpaths::WorkingFolder& folder,
                       std::string_view commandText);

}  // namespace quorvel::secretreaders
