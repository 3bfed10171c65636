#pragma once

#include <optional>
#include <string>
#include <string_view>

// Private keys and credential files: reading one sends a secret to the AI service, so a tool
// use that reads one always asks first, in every mode and on every host.
namespace quorvel {

class ParsedCommand;

// Whether the path names a private key, a credential file or a folder of them (~/.ssh but for
// its public files, ~/.gnupg, keyrings, ~/.netrc, ~/.pgpass, cloud and container credentials,
// /etc/shadow, /etc/ssl/private, service-account tokens, saved browser passwords, *.pem, *.key
// and the like), another process's environment, a raw disk or the machine's memory, or may
// name one through a glob, "~", "$HOME" or "..". A relative path is also read against the
// directory it is used in, when that is known.
bool namesCredentialFile(std::string_view path, const std::optional<std::string>& directory = {});

// Whether a command line reads such a path: names it in any word or input redirection, quotes
// and expansions aside, other than as the operand of a program that reads no file contents (ls,
// stat …); searches or copies a tree that holds one (grep -r /root, tar c /); prints the
// environment or a tool's stored secret; or hands a file-reading program a path that only the
// running command knows ("$f", $(…), xargs). Command lines given to sh -c, su -c, eval and ssh
// are read the same way, and "cd" moves the directory that relative paths are read against.
bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory = {});
bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory = {});

}  // namespace quorvel
