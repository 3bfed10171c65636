#pragma once

#include <string>

#include "core/assistant/agent/CredentialFiles.h"

namespace quorvel {
struct CommandOutcome;
}

// Where the names that a command reads lead on the host where it is about to run: what its
// globs and brace lists expand to there, and what each name really is once the links on its
// way, and those of the folder it is read in, are followed. A command that goes ahead without
// asking is looked up this way first; where a name leads to a secret, or the host cannot tell,
// it asks instead.
namespace quorvel::NameLookup {

// A POSIX sh script that, run in the command's folder, reports each name: the names a glob
// makes (the shell that runs the command expands them the same way), for each name that
// exists the path it has there and the one it has with every link followed, and for a tree
// reader's folder every name under it (up to a bound). It reads no file's contents, starts
// no program but readlink, find and head, and changes nothing.
std::string script(const ReadNames& names);

// Whether the report of that script shows no name that is, or for a tree reader holds, a
// secret; false as well when the look-up did not finish, could not tell, or listed more
// names than it judges.
bool vouches(const ReadNames& names, const CommandOutcome& outcome);

}  // namespace quorvel::NameLookup
