#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/assistant/agent/CredentialFiles.h"

// Where the names that a command reads lead on the host where it is about to run, and what
// the files they name hold: what its globs, brace lists, "~", "~user", $HOME, $PWD and
// $OLDPWD expand to there, what each name really is once the links on its way, and those of
// the folder it is read in, are followed, and the whole of every file it names or that a tree
// it reads holds. A command that goes ahead without asking is looked up this way first,
// in the same run (HostToolRunner::Gate); where a name leads to a secret, a file holds secret
// material, or the host cannot tell, it asks instead.
namespace quorvel::NameLookup {

// A command that reads more than kMostFiles files cannot be judged, and asks.
inline constexpr std::size_t kMostFiles = 4096;
// Past this many lines the report is not read: the command reads too much to vouch for.
inline constexpr std::size_t kMostReportLines = 20000;
// The whole of every file is judged on its host: grep there picks out the lines that secret
// material may take part in (SecretRules), with the line after each, and only they come back.
// A command whose files give more than kMostFilteredBytes of such lines, or whose look-up takes
// longer than kLookUpTime, asks.
inline constexpr std::size_t kMostFilteredBytes = 4 * 1024 * 1024;
// The whole report, names and all: past it the look-up is ended where it stands.
inline constexpr std::size_t kMostReportBytes = 2 * kMostFilteredBytes;
inline constexpr std::chrono::milliseconds kLookUpTime{10000};

// A POSIX sh script that, run in the command's folder, reports each name: the names the
// shell makes of the command's word (it expands them the same way, being the same shell),
// also the value after an option's "=" and after each letter of a cluster of short options
// (-fFILE); for each name that exists the path it has there and the one it has with every
// link followed; for a tree reader's folder every name under it; then what the regular files
// among them are (where, how large, when changed) as one line, and the lines of them that the
// secret rules pick out. It changes nothing and starts no program but grep, find, head,
// readlink and stat.
std::string script(const ReadNames& names);

// A POSIX sh script that, run in the command's folder after it, reports again what the regular
// files among the names are, as the look-up's report does.
std::string recheck(const ReadNames& names);

// The functions that script() and recheck() call (NameLookup.sh), with their values: their
// first part.
const std::string& functions();

// Why the report of that script keeps the command from running: a name that is, or for a
// tree reader holds, a secret, or secret material in what the files hold (both by
// SecretPolicy); or the look-up did not finish, could not tell, or found more files than it
// judges. None when it vouches for the run.
std::optional<WaitReason> judge(const ReadNames& names, std::string_view report);
bool vouches(const ReadNames& names, std::string_view report);

// Whether the files are what the look-up found: the recheck's report shows them as the
// look-up's did. A file changed, replaced, added or removed since makes it false.
bool unchanged(std::string_view report, std::string_view recheckReport);

}  // namespace quorvel::NameLookup
