#pragma once

#include <optional>
#include <string>

#include "core/assistant/agent/CredentialFiles.h"
#include "platform/CommandSandbox.h"

namespace quorvel {
class ParsedCommand;
}

// The sandbox that a command or file read which runs without asking, because it only reads,
// runs in on this computer: the secret places the rules name hidden (credentialpaths'
// list), what it reads under /tmp and the folder it runs in shown, and the computer's network
// state for a command that reads it.
namespace quorvel::UnaskedSandbox {

// `names` are the names the look-up before the run judges (none: it reads none).
CommandSandbox::Setup forCommand(const ParsedCommand& command,
                                 const std::optional<ReadNames>& names,
                                 const std::optional<std::string>& directory);
CommandSandbox::Setup forFileRead(const std::string& path,
                                  const std::optional<std::string>& directory);

}  // namespace quorvel::UnaskedSandbox
