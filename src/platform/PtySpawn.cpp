/*
 * Spawns a terminal's child as a session leader on a pty and builds its environment. environment
 * keeps the base entries that no override names, then appends the overrides with PWD last; start
 * opens the terminal end by path in the child and copies it onto standard output and error.
 */
#include "platform/PtySpawn.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "platform/SpawnSetup.h"

namespace quorvel {

std::vector<std::string> PtySpawn::environment(
    const std::vector<std::string>& base,
    const std::vector<std::pair<std::string, std::string>>& forced,
    const std::optional<std::string>& workingDirectory) {
    auto overrides = forced;
    if (workingDirectory) overrides.emplace_back("PWD", *workingDirectory);
    std::vector<std::string> result;
    for (const auto& entry : base) {
        // An entry without '=' is compared whole, since find gives npos.
        const auto name = entry.substr(0, entry.find('='));
        if (std::ranges::none_of(overrides, [&](const auto& o) { return o.first == name; }))
            result.push_back(entry);
    }
    // A name forced twice, or PWD both forced and given, appears once per override.
    for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
    return result;
}

std::optional<pid_t> PtySpawn::start(int ptyFd, const Launch& launch) {
    char terminalPath[PATH_MAX];
    if (ptsname_r(ptyFd, terminalPath, sizeof terminalPath) != 0) return std::nullopt;
    SpawnSetup setup(SpawnSetup::Leader::session);
    if (launch.workingDirectory) setup.changeDirectory(*launch.workingDirectory);
    // Opened by the session leader without O_NOCTTY, the pty becomes its controlling terminal.
    setup.open(STDIN_FILENO, terminalPath, O_RDWR);
    setup.redirect(STDIN_FILENO, STDOUT_FILENO);
    setup.redirect(STDIN_FILENO, STDERR_FILENO);
    setup.closeOthers();
    pid_t pid = 0;
    if (setup.trySpawn(pid, launch.executable, launch.argv, launch.environment) != 0)
        return std::nullopt;
    return pid;
}

}  // namespace quorvel
