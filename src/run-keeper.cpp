// quorvel-run-keeper PROGRAM [ARGUMENT...]
//
// Keeps every process of one command run on this computer. It starts PROGRAM with its own
// standard input, output and error, and as a child subreaper it becomes the parent of whatever
// the run's processes leave behind: a job in the background, a daemon that forked twice, a
// process in a session or group of its own, one that emptied its environment. None of them
// can leave its tree, so none outlives the run:
// - once PROGRAM has exited, whatever of the run is left gets SIGTERM, then SIGKILL (RunEnding);
// - when descriptor 3, the stop line, reaches its end (the caller closed it, or the caller
//   itself ended), PROGRAM and all it started are ended the same way at once.
// The keeper exits once none of them is left, with PROGRAM's exit code or the number of the
// signal that ended it. It holds none of the run's descriptors, so the run's outputs end with
// its last process. PROGRAM leads a process group of its own, so that a signal the run sends
// to its group (kill 0) does not reach the keeper, which also ignores the usual requests to
// end: only the stop line ends a run early.
//
// Beyond it: what a service starts on the run's behalf (systemctl, at, a D-Bus service) is no
// process of the run, and a process of the run that runs as another user (sudo) cannot be
// ended by it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/RunEnding.h"
#include "platform/SpawnSetup.h"

namespace {

using quorvel::FileDescriptor;
using quorvel::RunEnding;
using Clock = std::chrono::steady_clock;

constexpr int kStopLine = RunEnding::kKeeperStopLine;
constexpr int kCannotRun = 127;

struct Process {
    pid_t pid;
    pid_t parent;
};

std::optional<pid_t> numberIn(const char* name) {
    pid_t pid = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        pid = pid * 10 + (*c - '0');
    }
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// The parent of a process that runs (zombies and processes that have gone have none).
std::optional<pid_t> parentOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    buffer[n] = '\0';
    // "pid (name) state parent …", where the name may hold anything.
    const char* close = std::strrchr(buffer, ')');
    char state = 0;
    int parent = 0;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2 || state == 'Z')
        return std::nullopt;
    return parent;
}

// Every running process below root, each with the parent it was found under.
std::vector<Process> descendantsOf(pid_t root) {
    std::vector<Process> all;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const auto pid = numberIn(entry->d_name);
            if (!pid) continue;
            if (const auto parent = parentOf(*pid)) all.push_back({*pid, *parent});
        }
        ::closedir(proc);
    }
    std::vector<Process> below;
    std::vector<pid_t> parents{root};
    for (std::size_t next = 0; next < parents.size(); ++next)
        for (const auto& process : all)
            if (process.parent == parents[next]) {
                below.push_back(process);
                parents.push_back(process.pid);
            }
    return below;
}

// Sends signal to every running process below root; how many it reached. A process is held by
// a process descriptor and found still below root before it is signalled, so a number that was
// given to another process since the look is never signalled.
int signalDescendants(pid_t root, int signal) {
    int reached = 0;
    for (const auto& process : descendantsOf(root)) {
        FileDescriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
        const bool handles = handle.isOpen();
        if (!handles && errno != ENOSYS) continue;
        const auto parent = parentOf(process.pid);
        if (!parent || (*parent != process.parent && *parent != root)) continue;
        const bool sent =
            handles ? ::syscall(SYS_pidfd_send_signal, handle.get(), signal, nullptr, 0) == 0
                    : ::kill(process.pid, signal) == 0;
        reached += sent ? 1 : 0;
    }
    return reached;
}

// The keeper's children: the program and what was left to the keeper. Each is collected once it
// has ended; the program's ending is kept.
class Children {
  public:
    explicit Children(FileDescriptor endings) : endings_(std::move(endings)) {}

    void programStarted(pid_t program) { program_ = program; }
    // The program's exit code or the number of the signal that ended it, once it has ended.
    std::optional<int> programStatus() const { return status_; }
    int endingsLine() const { return endings_.get(); }

    // Collects every child that has ended; true while a child runs.
    bool collect() {
        for (;;) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid <= 0) return pid == 0;
            if (pid == program_)
                status_ = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        }
    }

    // Waits until no child runs, or deadline; true when none runs.
    bool waitForNone(Clock::time_point deadline) {
        while (collect()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd watch{endings_.get(), POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(left.count()) + 1);
            drain();
        }
        return true;
    }

    void drain() {
        signalfd_siginfo info;
        while (::read(endings_.get(), &info, sizeof info) == sizeof info) {
        }
    }

  private:
    FileDescriptor endings_;
    pid_t program_ = 0;
    std::optional<int> status_;
};

// SIGTERM to every process of the run, SIGKILL to those still there after the grace, looked
// for again until none is found.
void endTheRun(Children& children) {
    const pid_t self = ::getpid();
    signalDescendants(self, SIGTERM);
    if (children.waitForNone(Clock::now() + RunEnding::kTermGrace)) return;
    for (int pass = 0; pass < RunEnding::kKillPasses; ++pass) {
        // Nothing left that this process may end: what still runs is beyond it.
        if (signalDescendants(self, SIGKILL) == 0) return;
        if (children.waitForNone(Clock::now() + RunEnding::kKillPassInterval)) return;
    }
}

// Whether the stop line has reached its end; data on it means nothing.
bool stopLineEnded(int line) {
    char buffer[256];
    const ssize_t n = ::read(line, buffer, sizeof buffer);
    return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

// Holds on to nothing of the run's: its input and outputs now belong to the program alone.
void letGoOfTheRunsDescriptors() {
    FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null.isOpen()) return;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null.get(), fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvel-run-keeper PROGRAM [ARGUMENT...]\n");
        return kCannotRun;
    }
    // Looked at before anything is opened that could take its number. The line is the
    // keeper's alone.
    const bool hasStopLine = ::fcntl(kStopLine, F_SETFD, FD_CLOEXEC) == 0;
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        std::fprintf(stderr, "quorvel-run-keeper: %s\n", std::strerror(errno));
    for (int ignored : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(ignored, SIG_IGN);
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &endings, nullptr);
    Children children(FileDescriptor(::signalfd(-1, &endings, SFD_CLOEXEC | SFD_NONBLOCK)));

    const std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        quorvel::SpawnSetup setup(quorvel::SpawnSetup::Leader::processGroup);
        children.programStarted(setup.spawn(argv[1], arguments));
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "quorvel-run-keeper: %s: %s\n", argv[1],
                     std::strerror(error.code().value()));
        return kCannotRun;
    }
    letGoOfTheRunsDescriptors();

    bool stopped = false;
    while (!children.programStatus() && !stopped) {
        pollfd watches[2] = {{children.endingsLine(), POLLIN, 0},
                             {hasStopLine ? kStopLine : -1, POLLIN, 0}};
        if (::poll(watches, 2, -1) < 0 && errno != EINTR) break;
        children.drain();
        children.collect();
        if (watches[1].revents) stopped = stopLineEnded(kStopLine);
    }
    // Nothing was left behind: no look at the other processes.
    if (stopped || children.collect()) endTheRun(children);
    children.collect();
    return children.programStatus().value_or(SIGKILL);
}
