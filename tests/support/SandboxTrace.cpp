#include "support/SandboxTrace.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "core/ssh/ShellQuoting.h"
#include "support/TempDir.h"

extern char** environ;

namespace quorvel::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starting programs, opening files, changing files and connecting. A name that this strace
// does not know is skipped ("?").
constexpr const char* kTracedCalls =
    "execve,execveat,open,openat,?openat2,creat,unlink,unlinkat,rename,renameat,?renameat2,"
    "mkdir,mkdirat,rmdir,chmod,fchmod,fchmodat,?fchmodat2,chown,fchown,lchown,fchownat,"
    "utime,utimes,utimensat,futimesat,link,linkat,symlink,symlinkat,truncate,mknod,mknodat,"
    "connect";

constexpr std::string_view kShellStart = R"(execve("/bin/sh", ["/bin/sh", "-c")";
constexpr std::string_view kMarkerStart = R"(execve("/bin/true", ["/bin/true", "qv-run-)";
constexpr std::string_view kTimeoutStart = R"(execve("/usr/bin/timeout")";

// Starts argv with no input, both outputs into `output` and descriptor 3 into `status`; none
// when it cannot start.
std::optional<pid_t> spawn(const std::vector<std::string>& argv, const fs::path& output,
                           const fs::path& status) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 3, status.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return std::nullopt;
    return pid;
}

// The children of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; in >> child;) children.push_back(child);
    return children;
}

bool exitsWithin(int pidfd, std::chrono::milliseconds limit) {
    pollfd ready{pidfd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

constexpr std::string_view kAptCacheMount = "/tmp/qv-apt-cache";

// Where the machine keeps no cache of APT's package lists (container images switch it off),
// every apt command reads them afresh: seconds of work each, for the dozens of apt commands that
// the tests trace. Built once for the test process and bound read-only into every sandbox, with
// the machine's APT configuration and one file more that names it, the cache lets apt there start
// as on an ordinary machine. Empty when apt is missing or the cache cannot be built: apt then
// reads its lists as before.
std::vector<std::string> aptCacheArguments() {
    static const std::vector<std::string> arguments = [] {
        static const TempDir folder;
        const fs::path configuration = folder / "apt.conf.d";
        const fs::path cache = folder / "cache";
        std::error_code failed;
        fs::create_directories(cache, failed);
        fs::copy("/etc/apt/apt.conf.d", configuration, failed);
        if (failed) return std::vector<std::string>{};
        const std::string mount(kAptCacheMount);
        std::ofstream(configuration / "zz-quorvel-test-cache")
            << "Dir::Cache::pkgcache \"" << mount << "/pkgcache.bin\";\n";
        const auto pid = spawn(
            {"apt-cache", "-q", "-o", "Dir::Cache::pkgcache=" + (cache / "pkgcache.bin").string(),
             "-o", "Dir::Cache::srcpkgcache=", "gencaches"},
            folder / "output", "/dev/null");
        if (!pid) return std::vector<std::string>{};
        const int status = reap(*pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::vector<std::string>{};
        return std::vector<std::string>{"--ro-bind", configuration.string(), "/etc/apt/apt.conf.d",
                                        "--ro-bind", cache.string(),         mount};
    }();
    return arguments;
}

std::vector<std::string> sandboxArguments(const fs::path& fixture) {
    const char* home = std::getenv("HOME");
    const std::string mount(SandboxTrace::kFixtureMount);
    // clang-format off
    std::vector<std::string> arguments{"bwrap",
            "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
            "--ro-bind", fixture.string(), mount, "--chdir", mount,
            "--unshare-net", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
            "--die-with-parent",
            "--clearenv",
            "--setenv", "PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
            "--setenv", "HOME", home ? home : "/root",
            "--setenv", "LANG", "C.UTF-8"};
    // clang-format on
    const auto apt = aptCacheArguments();
    arguments.insert(arguments.end(), apt.begin(), apt.end());
    return arguments;
}

// Waits for strace (`pid`); past the limit, ends the sandbox through its outer bwrap, whose
// death takes the sandbox's process namespace with it, and lets strace finish its log.
void waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        if (!exitsWithin(pidfd, limit)) {
            for (pid_t bwrap : childrenOf(pid)) ::kill(bwrap, SIGKILL);
            if (!exitsWithin(pidfd, 10s)) ::kill(pid, SIGKILL);
        }
        ::close(pidfd);
    }
    reap(pid);
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string batchDriver(const std::vector<std::string>& scripts, std::chrono::seconds limit) {
    std::string driver;
    for (size_t k = 0; k < scripts.size(); ++k) {
        const std::string number = std::to_string(k);
        driver += "/bin/true qv-run-" + number + "\n/usr/bin/timeout -s KILL " +
                  std::to_string(limit.count()) + " /bin/sh -c " +
                  ShellQuoting::quoted(scripts[k]) + " 3>&-\necho \"" + number + " $?\" >&3\n";
    }
    return driver;
}

std::vector<std::vector<std::string>> scriptCalls(std::string_view straceLog, size_t scripts) {
    std::vector<std::vector<std::string>> calls(scripts);
    std::set<std::string> harness;  // the sandbox, the driver, the markers and timeout
    bool driverStarted = false;
    bool awaitingTimeout = false;
    bool awaitingShell = false;
    size_t current = scripts;  // none yet
    for (size_t start = 0; start < straceLog.size();) {
        size_t end = straceLog.find('\n', start);
        if (end == std::string_view::npos) end = straceLog.size();
        const std::string_view text = straceLog.substr(start, end - start);
        start = end + 1;
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string pid(text.substr(0, blank));
        std::string_view call = text.substr(blank + 1);
        while (call.starts_with(' ')) call.remove_prefix(1);

        if (!driverStarted) {
            harness.insert(pid);
            driverStarted = call.starts_with(kShellStart);
            continue;
        }
        if (call.starts_with(kMarkerStart)) {
            harness.insert(pid);
            const size_t number = std::strtoul(call.data() + kMarkerStart.size(), nullptr, 10);
            current = std::min(number, scripts);
            awaitingTimeout = true;
            continue;
        }
        if (harness.contains(pid) || current == scripts) continue;
        if (awaitingTimeout && call.starts_with(kTimeoutStart)) {
            harness.insert(pid);
            awaitingTimeout = false;
            awaitingShell = true;
            continue;
        }
        if (awaitingShell && call.starts_with(kShellStart)) {
            awaitingShell = false;
            continue;
        }
        calls[current].emplace_back(text);
    }
    return calls;
}

std::optional<std::string> SandboxTrace::unavailable() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-sandbox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return "no temporary folder for the sandbox check";
    const fs::path dir = pattern;
    auto argv = sandboxArguments(dir);
    argv.insert(argv.end(), {"/bin/sh", "-c", "true"});
    std::optional<std::string> reason;
    if (auto pid = spawn(argv, dir / "output", dir / "status")) {
        const int status = reap(*pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            reason = "bwrap cannot start a sandbox here: " + contents(dir / "output");
    }
    // Without bwrap at all, the machine was not set up (scripts/bootstrap): the runs fail and
    // say so.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return reason;
}

SandboxTrace::SandboxTrace(fs::path fixture, fs::path scratch)
    : fixture_(std::move(fixture)), scratch_(std::move(scratch)) {}

SandboxTrace::Batch SandboxTrace::run(const std::vector<std::string>& scripts,
                                      std::chrono::seconds limit) const {
    const std::string name = std::to_string(runs_++);
    const fs::path log = scratch_ / ("trace-" + name);
    const fs::path output = scratch_ / ("output-" + name);
    const fs::path statuses = scratch_ / ("status-" + name);
    // Only the traced calls stop the script (--seccomp-bpf), which keeps strace cheap.
    std::vector<std::string> argv{"strace",
                                  "-f",
                                  "--seccomp-bpf",
                                  "-qq",
                                  "-s",
                                  "96",
                                  "-e",
                                  "signal=none",
                                  "-e",
                                  std::string("trace=") + kTracedCalls,
                                  "-o",
                                  log.string(),
                                  "--"};
    const auto sandbox = sandboxArguments(fixture_);
    argv.insert(argv.end(), sandbox.begin(), sandbox.end());
    argv.insert(argv.end(), {"/bin/sh", "-c", batchDriver(scripts, limit)});

    Batch batch;
    auto pid = spawn(argv, output, statuses);
    if (!pid) {
        batch.error = "strace is not installed";
        return batch;
    }
    const auto batchLimit = (limit + 5s) * static_cast<int>(scripts.size()) + 10s;
    waitFor(*pid, std::chrono::duration_cast<std::chrono::milliseconds>(batchLimit));
    const std::string trace = contents(log);
    std::map<size_t, int> exits;
    std::istringstream statusLines(contents(statuses));
    size_t k = 0;
    int status = 0;
    while (statusLines >> k >> status) exits[k] = status;
    for (auto& calls : scriptCalls(trace, scripts.size())) {
        const auto exit = exits.find(batch.runs.size());
        // timeout's own status, or that of the KILL it sent its process group, itself included
        const bool timedOut = exit != exits.end() && (exit->second == 124 || exit->second == 137);
        batch.runs.push_back({std::move(calls), timedOut});
    }
    if (trace.find(kShellStart) == std::string::npos)
        batch.error = "the sandbox did not start: " + contents(output);
    else if (exits.size() != scripts.size())
        batch.error = "the sandbox ended before its last script";
    std::error_code ignored;
    fs::remove(log, ignored);
    fs::remove(output, ignored);
    fs::remove(statuses, ignored);
    return batch;
}

}  // namespace quorvel::test
