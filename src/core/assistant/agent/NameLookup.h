#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/assistant/agent/CredentialFiles.h"

// Where the names that a command reads lead on the host where it is about to run, and what
// the files they name hold: what its globs, brace lists, "~", "~user", $HOME, $PWD and
// $OLDPWD expand to there, what each name really is once the links on its way, and those of
// the folder it is read in, are followed, and the beginning of every file it names or that a
// tree it reads holds. A command that goes ahead without asking is looked up this way first,
// in the same run (HostToolRunner::Gate); where a name leads to a secret, a file holds secret
// material, or the host cannot tell, it asks instead.
namespace quorvel::NameLookup {

// How much of what files hold is judged: each file up to kFileBytes; where many files are
// read, an equal share of kCommandBytes each, but never less than kLeastFileBytes. A command
// that reads more than kMostFiles files cannot be judged, and asks. What lies beyond a
// file's share is not seen.
inline constexpr std::size_t kFileBytes = 64 * 1024;
inline constexpr std::size_t kCommandBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kLeastFileBytes = 2 * 1024;
inline constexpr std::size_t kMostFiles = kCommandBytes / kLeastFileBytes;
// Past this many lines the report is not read: the command reads too much to vouch for.
inline constexpr std::size_t kMostReportLines = 20000;

// A POSIX sh script that, run in the command's folder, reports each name: the names the
// shell makes of the command's word (it expands them the same way, being the same shell),
// also the value after an option's "=" and after each letter of a cluster of short options
// (-fFILE); for each name that exists the path it has there and the one it has with every
// link followed; for a tree reader's folder every name under it; then what the regular files
// among them hold, each up to its share. It changes nothing and starts no program but head,
// readlink and find (one head for up to 256 files).
std::string script(const ReadNames& names);

// The functions that script() calls (NameLookup.sh), with their values: its first part.
const std::string& functions();

// Whether the report of that script shows no name that is, or for a tree reader holds, a
// secret, and no secret material (SecretScan) in what the files hold; false as well when the
// look-up did not finish, could not tell, or found more files than it judges.
bool vouches(const ReadNames& names, std::string_view report);

}  // namespace quorvel::NameLookup
