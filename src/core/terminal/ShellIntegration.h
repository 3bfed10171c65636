#pragma once

#include <string>

namespace quorvel {

class TerminalSession;

// The snippet that makes a remote zsh or bash report its directory (OSC 7), and the one-line
// command that appends it to the host's start-up files. Both are typed into ssh tabs.
class ShellIntegration {
  public:
    // The snippet, built once and kept for the life of the process.
    static const std::string& snippet();

    // The text a file must contain to count as already holding the snippet.
    static std::string marker();

    // The install command, ending in one carriage return (the Return key).
    static std::string installCommand();

    // Types the install command into the session's terminal and asks for the keyboard focus.
    static void typeInstall(TerminalSession& session);
};

}  // namespace quorvel
