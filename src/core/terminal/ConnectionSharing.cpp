/*
 * Derives the control-socket paths and ssh options through which a tab's helper commands share its
 * ssh connection. The socket directory is checked once per process; if the check fails no socket
 * path exists, and helpers run with no ControlPath. The interactive ssh may become the master,
 * helpers only reuse one, and a probe asks the master whether it still runs.
 */
#include "core/terminal/ConnectionSharing.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr mode_t kSocketDirectoryMode = 0700;
constexpr std::size_t kSocketNameLength = 8;
const std::string kSSHPath = "/usr/bin/ssh";

}  // namespace

std::string ConnectionSharing::socketDirectoryPath() {
    return "/tmp/quorvel-mux-" + std::to_string(::getuid());
}

const std::optional<std::string>& ConnectionSharing::muxSocketDirectory() {
    // Built on the first call only; a failed check stays failed until the process ends.
    static const std::optional<std::string> directory =
        checkedSocketDirectory(socketDirectoryPath());
    return directory;
}

std::optional<std::string> ConnectionSharing::checkedSocketDirectory(const std::string& path) {
    ::mkdir(path.c_str(), kSocketDirectoryMode);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    if (info.st_uid != ::getuid()) return std::nullopt;
    if ((info.st_mode & 07777) != kSocketDirectoryMode) return std::nullopt;
    return path;
}

std::optional<std::string> ConnectionSharing::muxSocketPath(std::string_view sessionId) {
    return muxSocketPath(sessionId, muxSocketDirectory());
}

std::optional<std::string> ConnectionSharing::muxSocketPath(
    std::string_view sessionId, const std::optional<std::string>& directory) {
    if (!directory) return std::nullopt;
    // For uid 1000, the id "a1b2c3d4e5" gives "/tmp/quorvel-mux-1000/a1b2c3d4.sock"; a shorter id
    // is used whole.
    return *directory + "/" + std::string(sessionId.substr(0, kSocketNameLength)) + ".sock";
}

std::vector<std::string> ConnectionSharing::sshMasterOptions(const std::string& socketPath) {
    return {"-o", "ControlMaster=auto", "-o", "ControlPath=" + socketPath};
}

std::vector<std::string> ConnectionSharing::sshHelperOptions(
    const std::optional<std::string>& socketPath) {
    // BatchMode keeps a helper from stopping at a password prompt; ControlMaster=no reuses a
    // running master but never becomes one.
    std::vector<std::string> options = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"};
    if (socketPath) {
        options.insert(options.end(),
                       {"-o", "ControlMaster=no", "-o", "ControlPath=" + *socketPath});
    }
    return options;
}

std::vector<std::string> ConnectionSharing::checkArguments(const std::string& socketPath,
                                                           const std::string& destination) {
    // "--" keeps a destination that starts with "-" from being read as an option.
    return {"-O", "check", "-o", "ControlPath=" + socketPath, "--", destination};
}

bool ConnectionSharing::isMuxMasterAlive(const std::string& socketPath,
                                         const std::string& destination,
                                         const CancellationToken& token) {
    try {
        return ProcessRunner::run(kSSHPath, checkArguments(socketPath, destination), token)
                   .status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

Task ConnectionSharing::isMuxMasterAliveAsync(std::string socketPath, std::string destination,
                                              std::function<void(bool)> onDone) {
    return runInBackground<bool>(
        [socketPath = std::move(socketPath),
         destination = std::move(destination)](const CancellationToken& token) {
            return isMuxMasterAlive(socketPath, destination, token);
        },
        std::move(onDone));
}

}  // namespace quorvel
