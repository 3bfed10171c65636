#pragma once

#include <string>

namespace quorvel {

class TerminalSession;

// The snippet that makes a remote zsh or bash report its directory (OSC 7) and mark its
// prompts (see ShellPromptMark), and the one-line command that puts it into the host's
// start-up files, in place of an older one. Both are typed into ssh tabs.
class ShellIntegration {
  public:
    // The snippet, built once and kept for the life of the process.
    static const std::string& snippet();

    // The text that opens every version of the snippet.
    static std::string marker();
    // The text that opens this version: a file holding it is left as it is.
    static std::string versionMarker();

    // The install command, ending in one carriage return (the Return key).
    static std::string installCommand();

    // Types the install command into the session's terminal and asks for the keyboard focus.
    static void typeInstall(TerminalSession& session);
};

}  // namespace quorvel
