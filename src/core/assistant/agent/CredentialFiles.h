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
// *.pem, *.key and the like), or may name one through a glob. A relative path is also read
// against the directory it is used in, when that is known.
bool namesCredentialFile(std::string_view path, const std::optional<std::string>& directory = {});

// Whether a command line names such a path in any word, quotes and expansions aside, other than
// as the operand of a program that reads no file contents (ls, stat, chmod …).
bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory = {});
bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory = {});

}  // namespace quorvel
