#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where secrets live, and how a path written in a command reaches them once the shell has read
// it: "~" and "$HOME" become a home folder, "." and ".." are resolved, a relative path is read
// against the folder it is used in, and a glob counts wherever it could match.
namespace quorvel::credentialpaths {

// The folder a command works in, as far as it is known. `computed` marks one that only the
// running command knows (cd "$d"): a relative path there could be anything.
struct WorkingFolder {
    std::optional<std::string> path;
    bool computed = false;
};

// The words bash makes of a word with brace lists ("~/.{ss,}h" gives "~/.ssh" and "~/.h");
// the word alone when it has none. None when there are too many to judge one by one.
std::optional<std::vector<std::string>> braceExpansions(std::string_view word);

// The ways the shell may read the path: each word its brace lists make, as written and
// resolved to absolute paths (both candidate homes for "~", the folder joined to a relative
// path, a process's root folder under /proc read as "/"). None when there are too many.
std::optional<std::vector<std::string>> readings(std::string_view path,
                                                 const std::optional<std::string>& folder);

// Whether the path is, lies inside, or as a glob or brace list may be, a private key, a
// credential file, a folder of them, another process's environment, open files or folder, a
// raw disk or the machine's memory. A glob with no character of its own ("*") counts where
// its place decides (~/.config/*/hosts.yml); as a file's own name it says nothing until the
// shell has expanded it.
bool namesSecret(std::string_view path, const std::optional<std::string>& folder);

// A place the rules hold secret by its path, for the sandbox of unasked runs to hide: "~/" at
// its start for a home folder, a glob for what it matches. `publicNames` are the files in it
// that hold nothing secret (globs).
struct SecretPlace {
    std::string path;
    std::vector<std::string> publicNames;
};
// The home folders' secret files and folders, and the system's: the places that namesSecret
// names by path, but for other processes' files under /proc and raw devices.
std::vector<SecretPlace> secretPlaces();

// Whether the path is a folder above such a place (/, /root, /home, ~, /etc, /run …): whatever
// reads the whole tree under it reads the secrets too.
bool holdsSecrets(std::string_view path, const std::optional<std::string>& folder);

// The folder a "cd" to the path leads to, from the given one (none: "cd" alone, home). The
// caller marks a target that is computed.
WorkingFolder changedFolder(std::optional<std::string_view> target, const WorkingFolder& from);

// Whether the word holds a value known only when the command runs: command substitution, or
// an expansion other than $HOME, $USER, $LOGNAME, $PWD and $OLDPWD (which a command may not
// set itself; a "cd" moves $PWD where the rules follow it).
bool isComputed(std::string_view word, std::string_view commandText);

}  // namespace quorvel::credentialpaths
