#pragma once

#include <string>

namespace quorvel {

class TerminalSession;

// The snippet that makes a remote zsh or bash report its directory (OSC 7) and mark its
// prompts (see ShellPromptMark), its counterpart for fish, and the one-line command that puts
// them into the host's start-up files, in place of an older one. Both are typed into ssh tabs.
class ShellIntegration {
  public:
    // The snippet, built once and kept for the life of the process.
    static const std::string& snippet();
    // The same for fish, a file of its own in fish's conf.d folder.
    static const std::string& fishSnippet();

    // The text that opens every version of the snippet.
    static std::string marker();
    // The text that opens this version: a file holding it is left as it is.
    static std::string versionMarker();

    // The install command: one line, without Return.
    static std::string installCommand();

    // Runs the install command where the shell waits at an empty prompt; anywhere else leaves
    // it on the line for the user to run. Asks for the keyboard focus.
    static void typeInstall(TerminalSession& session);
};

}  // namespace quorvel
