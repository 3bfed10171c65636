#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

// How a path written in a command reads once the shell has read it: "~" and "$HOME" become a
// home folder, "." and ".." are resolved, a relative path is read against the folder it is used
// in. Where secrets live is SecretPolicy's.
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

// The folder a "cd" to the path leads to, from the given one (none: "cd" alone, home). The
// caller marks a target that is computed.
WorkingFolder changedFolder(std::optional<std::string_view> target, const WorkingFolder& from);

// Whether the word, as the parser read it, holds a value known only when the command runs: a
// substitution, or an expansion other than $HOME, $USER, $LOGNAME, $PWD and $OLDPWD (which a
// command may not set itself; a "cd" moves $PWD where the rules follow it).
bool isComputed(const shelltext::ShellWord& word, std::string_view commandText);

}  // namespace quorvel::credentialpaths
