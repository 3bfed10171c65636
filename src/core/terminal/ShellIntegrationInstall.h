#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/AlertText.h"

namespace quorvel {

class TerminalSession;

// Installing the shell integration from an ssh tab. The installer is typed into the tab, so it
// is typed only where the shell that reads it is one the integration knows (bash, zsh, fish):
// the shell whose prompts are marked, else the host's login shell, asked over the tab's
// connection. Anywhere else the tab's window says why, and nothing is typed: another shell
// would read the line in its own way (busybox's ash cuts it at its line editor's length,
// tcsh reads other start-up files), and the integration would do nothing there. Main thread.
class ShellIntegrationInstall {
  public:
    // Asks the user before typing: the question's answer calls install (or not).
    using Confirm = std::function<void(std::function<void()> install)>;

    static void start(const std::shared_ptr<TerminalSession>& session, Confirm confirm);

    // Whether the integration works in the shell of this name or path.
    static bool knowsShell(std::string_view shell);
    // What the window says where it doesn't: the shell's path, or why it could not be told.
    static AlertText refusal(const std::string& hostName, const std::string& shell,
                             const std::optional<std::string>& failure);
};

}  // namespace quorvel
