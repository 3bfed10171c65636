#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// Starts a terminal's child on a pty, as a terminal starts its shell, with posix_spawn rather
// than fork (which copies the page tables of the whole program). The child leads its own
// session with the pty as its controlling terminal on 0, 1 and 2, nothing else open, default
// signals. The pty itself, its size and watching the child stay with the terminal.
class PtySpawn {
  public:
    struct Launch {
        std::string executable;
        // argv[0] included, which need not be the executable ("-bash" for a login shell).
        std::vector<std::string> argv;
        // The child's whole environment, as NAME=value.
        std::vector<std::string> environment;
        std::optional<std::string> workingDirectory;
    };

    // The environment with each forced variable set in place of any entry of its name, and
    // PWD naming the working directory when there is one.
    static std::vector<std::string> environment(
        const std::vector<std::string>& base,
        const std::vector<std::pair<std::string, std::string>>& forced,
        const std::optional<std::string>& workingDirectory);

    // The child's pid; nothing when the fd is no pty or the spawn failed (a missing program
    // or working directory), and then no child was left behind.
    static std::optional<pid_t> start(int ptyFd, const Launch& launch);
};

}  // namespace quorvel
