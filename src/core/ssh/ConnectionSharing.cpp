/*
 * Builds ssh option lists and control commands for connection sharing over a per-user socket
 * folder, and checks that folder before a socket in it is used. checkedSocketDirectory creates and
 * verifies the folder through file descriptors. The path-taking helpers repeat that check through
 * checkedSocketPath. Masters are probed with ssh -O check and ended with ssh -O exit, both run
 * through ProcessRunner with a fixed ssh binary path.
 */
#include "core/ssh/ConnectionSharing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/WorkerPool.h"
#include "core/ssh/HostToolRunner.h"
#include "platform/FileDescriptor.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr mode_t kSocketDirectoryMode = 0700;
constexpr std::size_t kSocketNameLength = 8;
// Not a std::string: the worker that ends a master may still run while the program exits.
constexpr const char* kSSHPath = "/usr/bin/ssh";
// A master that does not answer must not hold up the program's end, which waits for this.
constexpr auto kExitWait = std::chrono::seconds(5);

std::vector<std::string> controlArguments(const std::string& command, const std::string& socketPath,
                                          const std::string& destination) {
    // "--" ends ssh's options, so a destination beginning with "-" is read as a host rather than
    // as an option.
    return {"-O", command, "-o", "ControlPath=" + socketPath, "--", destination};
}

}  // namespace

std::string ConnectionSharing::socketDirectoryPath() {
    const char* chosen = std::getenv(kDirectoryVariable);
    // A relative or empty value falls through to the default; for user id 1000 that is
    // "/tmp/quorvel-mux-1000".
    if (chosen && chosen[0] == '/') return chosen;
    return "/tmp/quorvel-mux-" + std::to_string(::getuid());
}

std::optional<std::string> ConnectionSharing::muxSocketDirectory() {
    return checkedSocketDirectory(socketDirectoryPath());
}

std::optional<std::string> ConnectionSharing::checkedSocketDirectory(const std::string& path) {
    // After normalising, a path ending in a separator or naming the root has an empty final name
    // and is refused, as are "." and "..". The folder is therefore always reached by one plain
    // name inside its parent.
    const std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    const std::string name = folder.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // O_PATH opens the parent only as an anchor, so mkdirat and openat below act on that one
    // directory even if earlier parts of the path change meanwhile.
    FileDescriptor parent(::open(folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) return std::nullopt;
    ::mkdirat(parent.get(), name.c_str(), kSocketDirectoryMode);
    FileDescriptor directory(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.isOpen()) return std::nullopt;
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    if (info.st_uid != ::getuid()) return std::nullopt;
    // All permission bits are compared, including setuid, setgid and sticky, so 0700 passes but
    // 0750 or 02700 is refused.
    if ((info.st_mode & 07777) != kSocketDirectoryMode) return std::nullopt;
    return folder.string();
}

std::optional<std::string> ConnectionSharing::muxSocketPath(std::string_view sessionId) {
    return muxSocketPath(sessionId, muxSocketDirectory());
}

std::optional<std::string> ConnectionSharing::muxSocketPath(
    std::string_view sessionId, const std::optional<std::string>& directory) {
    if (!directory) return std::nullopt;
    // Example: folder "/tmp/quorvel-mux-1000" and identifier "0123456789ab" give
    // "/tmp/quorvel-mux-1000/01234567.sock"; an identifier shorter than 8 is used whole.
    return *directory + "/" + std::string(sessionId.substr(0, kSocketNameLength)) + ".sock";
}

std::vector<std::string> ConnectionSharing::sshMasterOptions(const std::string& socketPath,
                                                             MasterKeepAlive keepAlive) {
    return {"-o", "ControlMaster=auto",
            "-o", "ControlPersist=no",
            "-o", "ControlPath=" + socketPath,
            "-o", "ServerAliveInterval=" + std::to_string(keepAlive.interval.count()),
            "-o", "ServerAliveCountMax=" + std::to_string(keepAlive.countMax)};
}

std::optional<std::string> ConnectionSharing::checkedSocketPath(
    const std::optional<std::string>& socketPath) {
    if (!socketPath) return std::nullopt;
    // Only the parent folder is checked; the socket file itself is not examined here.
    const auto folder = std::filesystem::path(*socketPath).parent_path();
    if (!checkedSocketDirectory(folder.string())) return std::nullopt;
    return socketPath;
}

std::vector<std::string> ConnectionSharing::sshHelperOptions(
    const std::optional<std::string>& socketPath) {
    // BatchMode=yes keeps a helper job from prompting for passwords, and ConnectTimeout limits the
    // connection attempt, in seconds.
    std::vector<std::string> options = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"};
    if (const auto checked = checkedSocketPath(socketPath)) {
        // ControlMaster=no lets the job use an existing master but never become one itself.
        options.insert(options.end(), {"-o", "ControlMaster=no", "-o", "ControlPath=" + *checked});
    }
    return options;
}

std::vector<std::string> ConnectionSharing::checkArguments(const std::string& socketPath,
                                                           const std::string& destination) {
    return controlArguments("check", socketPath, destination);
}

std::vector<std::string> ConnectionSharing::exitArguments(const std::string& socketPath,
                                                          const std::string& destination) {
    return controlArguments("exit", socketPath, destination);
}

void ConnectionSharing::endMaster(const std::string& socketPath, const std::string& destination) {
    if (!checkedSocketPath(socketPath)) return;
    try {
        // Any exception from the timed run is swallowed so that the unlink below still runs.
        HostToolRunner::withTimeout(
            kExitWait, CancellationToken(), [&](const CancellationToken& limit) {
                return ProcessRunner::run(kSSHPath, exitArguments(socketPath, destination), limit);
            });
    } catch (const std::exception&) {
    }
    ::unlink(socketPath.c_str());
}

void ConnectionSharing::endMasterInBackground(std::string socketPath, std::string destination) {
    // Both strings are moved into the closure, because the caller is going away and the worker may
    // run after it is gone.
    WorkerPool::current().postToFinish(
        [socketPath = std::move(socketPath), destination = std::move(destination)] {
            endMaster(socketPath, destination);
        });
}

bool ConnectionSharing::isMuxMasterAlive(const std::string& socketPath,
                                         const std::string& destination,
                                         const CancellationToken& token) {
    if (!checkedSocketPath(socketPath)) return false;
    try {
        // Only exit status 0 from ssh -O check counts as alive; any other status is false.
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
