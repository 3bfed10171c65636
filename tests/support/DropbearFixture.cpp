/*
 * Runs Dropbear for tests inside a bubblewrap sandbox whose root is a BusyboxTree under a fresh
 * temporary folder. The constructor checks for the tools and makes the tree and an ed25519 host
 * key. It copies the test sshd's public user key into the tree's authorized_keys, then tries
 * start() on a new loopback port up to kStartAttempts times, calling stop() after each failure.
 * Once the server answers, its host key is appended to the sshd client's known_hosts. runInside()
 * enters the running server's mount namespace through serverPid_, so it only works between a
 * successful start() and stop().
 */
#include "support/DropbearFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ProcessRunner.h"
#include "support/LoopbackServer.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"

namespace fs = std::filesystem;

namespace quorvel::test {

namespace {

constexpr const char* kDropbear = "/usr/sbin/dropbear";
constexpr const char* kBwrap = "/usr/bin/bwrap";
constexpr int kStartAttempts = 5;
constexpr auto kReadyTimeout = std::chrono::seconds(60);

ProcessRunner::Result run(const std::string& path, const std::vector<std::string>& arguments) {
    return ProcessRunner::run(path, arguments, CancellationToken());
}

// The libraries the dynamic dropbear loads, the loader among them.
std::vector<std::string> librariesOf(const std::string& program) {
    // Each ldd line such as "libz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x...)" yields its
    // first absolute path. Lines without one, like the vdso's, are skipped.
    const auto listed = run("/usr/bin/ldd", {program});
    if (listed.status != 0) throw std::runtime_error("ldd " + program + " failed");
    std::vector<std::string> libraries;
    static const std::regex path(R"((/[^ \t]+))");
    std::istringstream lines(listed.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, path)) libraries.push_back(found[1]);
    }
    return libraries;
}

// The "child-pid" of bubblewrap's --info-fd report.
std::optional<pid_t> childPidOf(const std::string& report) {
    // Matches text such as "child-pid": 4242 and yields 4242.
    static const std::regex field(R"("child-pid"\s*:\s*([0-9]+))");
    std::smatch found;
    if (!std::regex_search(report, found, field)) return std::nullopt;
    return static_cast<pid_t>(std::stol(found[1]));
}

std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    // Stops at end of file, on a read error, or after 60 seconds with no data, returning whatever
    // arrived.
    while (::poll(&p, 1, 60000) == 1) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

DropbearFixture::DropbearFixture() {
    if (::access(kDropbear, X_OK) != 0)
        throw std::runtime_error("dropbear is not installed (package dropbear-bin)");
    if (::access(kBwrap, X_OK) != 0)
        throw std::runtime_error("bwrap is not installed (package bubblewrap)");
    // Fetched first, so the test sshd and its key pair exist before anything is made here; if it
    // throws, no temporary folder is left behind.
    auto& sshd = SshdFixture::shared();
    // mkdtemp rewrites the XXXXXX in place, which is why the string's own buffer is passed.
    std::string pattern = (fs::temp_directory_path() / "quorvel-dropbear-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    try {
        // No device nodes: the sandbox's --dev supplies /dev.
        tree_ = std::make_unique<BusyboxTree>(root_ / "tree", false);
        const auto made =
            run("/usr/bin/dropbearkey", {"-t", "ed25519", "-f", (root_ / "hostkey").string()});
        std::string hostKey;
        std::istringstream lines(made.standardOutput);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("ssh-ed25519 ")) hostKey = line.substr(0, line.rfind(' '));
        if (made.status != 0 || hostKey.empty())
            throw std::runtime_error("dropbearkey failed: " + made.standardError);
        const auto keys = homeHere() / ".ssh" / "authorized_keys";
        fs::copy_file(sshd.home() / ".ssh" / "id_ed25519.pub", keys);
        fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_write);
        bool started = false;
        // Each attempt takes a new port, and a failed attempt is stopped before the next, so no
        // half-started sandbox is left running.
        for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
            port_ = freeLoopbackPort();
            started = start();
            if (!started) stop();
        }
        // server.log is opened for appending, so it holds the output of every attempt.
        if (!started)
            throw std::runtime_error("dropbear did not start: " + readFile(root_ / "server.log"));
        std::ofstream(sshd.home() / ".ssh" / "known_hosts", std::ios::app)
            << "[127.0.0.1]:" << port_ << " " << hostKey << "\n";
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        throw;
    }
}

DropbearFixture::~DropbearFixture() {
    // The server is stopped first, so nothing in the sandbox is still using the tree when it is
    // deleted.
    stop();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

DropbearFixture& DropbearFixture::shared() {
    // The reason it could not start is kept: every test that needs it says so.
    static std::string failure;
    static const std::unique_ptr<DropbearFixture> fixture =
        []() -> std::unique_ptr<DropbearFixture> {
        try {
            return std::make_unique<DropbearFixture>();
        } catch (const std::exception& error) {
            failure = error.what();
            return nullptr;
        }
    }();
    if (!fixture) throw std::runtime_error(failure);
    return *fixture;
}

bool DropbearFixture::start() {
    // The tree is bound as /, with a fresh /dev and a 64 KiB tmpfs at /tmp (--size applies to the
    // next --tmpfs). The binary and host key are bound read-only. The sandbox gets its own PID
    // namespace and reports its child's pid on descriptor 3.
    std::vector<std::string> args = {kBwrap,
                                     "--bind",
                                     tree_->root().string(),
                                     "/",
                                     "--dev",
                                     "/dev",
                                     "--size",
                                     "65536",
                                     "--tmpfs",
                                     "/tmp",
                                     "--chmod",
                                     "1777",
                                     "/tmp",
                                     "--ro-bind",
                                     kDropbear,
                                     kDropbear,
                                     "--ro-bind",
                                     (root_ / "hostkey").string(),
                                     "/etc/dropbear/hostkey",
                                     "--unshare-pid",
                                     "--info-fd",
                                     "3"};
    // Each library is bound at its own path, so the dynamic loader finds it inside the sandbox.
    for (const auto& library : librariesOf(kDropbear))
        args.insert(args.end(), {"--ro-bind", library, library});
    // In the foreground, logging to standard error, keys only.
    args.insert(args.end(), {kDropbear, "-F", "-E", "-s", "-p",
                             "127.0.0.1:" + std::to_string(port_), "-r", "/etc/dropbear/hostkey"});
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The sandbox's environment holds PATH and nothing else.
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path.data(), nullptr};
    int info[2];
    // O_CLOEXEC keeps both ends out of other children. The dup2 to descriptor 3 gives bwrap a copy
    // without that flag.
    if (::pipe2(info, O_CLOEXEC) != 0) return false;
    const auto log = root_ / "server.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, info[1], 3);
    const int error = posix_spawn(&sandboxPid_, kBwrap, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(info[1]);
    if (error != 0) {
        ::close(info[0]);
        sandboxPid_ = 0;
        return false;
    }
    const auto child = childPidOf(readAll(info[0]));
    ::close(info[0]);
    // The sandbox's first process: killing it ends everything in the sandbox.
    if (!child || !watch_.start(*child, {}, SIGKILL)) return false;
    serverPid_ = *child;
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    // The banner is checked every 20 ms for up to kReadyTimeout. If bwrap exits early, it has
    // already been reaped here, so sandboxPid_ is cleared to keep stop() from waiting on it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (loopbackBanner(port_).starts_with("SSH-2.0-dropbear")) return true;
        int status = 0;
        if (::waitpid(sandboxPid_, &status, WNOHANG) == sandboxPid_) {
            sandboxPid_ = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void DropbearFixture::stop() {
    // The watch is ended before the blocking waitpid.
    watch_.stop();
    if (sandboxPid_ != 0) {
        // bubblewrap ends once its sandbox has.
        ::waitpid(sandboxPid_, nullptr, 0);
        sandboxPid_ = 0;
    }
    serverPid_ = 0;
}

std::string DropbearFixture::runInside(const std::string& command) {
    // nsenter enters the server's mount namespace, root and working directory, so the command sees
    // the sandbox's /tmp rather than the host's.
    const auto result = run("/usr/bin/nsenter", {"-t", std::to_string(serverPid_), "-m", "-r", "-w",
                                                 "--", "/bin/busybox", "sh", "-c", command});
    // A nonzero exit status throws, carrying the command's standard error.
    if (result.status != 0)
        throw std::runtime_error("in the dropbear sandbox, " + command + ": " +
                                 result.standardError);
    return result.standardOutput;
}

// The remount happens inside the server's mount namespace, so only the sandbox's tmpfs becomes
// read-only.
void DropbearFixture::makeTmpReadOnly() { runInside("mount -o remount,ro /tmp"); }

}  // namespace quorvel::test
