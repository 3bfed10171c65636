#include "platform/RunMark.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace quorvel {

namespace {

// A KILL pass that still finds carriers looks again this often, at most this many times.
constexpr auto kKillPassInterval = std::chrono::milliseconds(50);
constexpr int kKillPasses = 40;
// Within this time after the root started, process numbers cannot have gone round: whatever
// the run started is numbered after the root, up to the newest number.
constexpr auto kNumbersKeepOrder = std::chrono::milliseconds(200);
// How long a process with an empty environment is watched for the end of its exec.
constexpr int kExecLooks = 25;
constexpr auto kExecLookInterval = std::chrono::milliseconds(2);

std::optional<pid_t> pidOfEntry(const char* name) {
    pid_t pid = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        pid = pid * 10 + (*c - '0');
    }
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// The environment the process started with; none when it can't be read (another user's, one
// that has ended). It reads as empty while the process is a zombie or in the middle of exec.
std::optional<std::string> environmentOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) return std::nullopt;
    std::string block;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n > 0) {
            block.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return block;
        }
    }
}

std::string readSmallFile(const char* path) {
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) return {};
    char buffer[1024];
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The fields of the process's stat after its name (the state first); empty once it has gone.
std::string statAfterName(pid_t pid) {
    const std::string stat = readSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    const auto close = stat.rfind(')');
    return close == std::string::npos ? std::string() : stat.substr(close + 1);
}

bool isZombie(pid_t pid) {
    const std::string rest = statAfterName(pid);
    return rest.size() < 2 || rest[1] == 'Z';
}

// The number of the newest process (the last field of /proc/loadavg).
std::optional<pid_t> newestProcess() {
    const std::string text = readSmallFile("/proc/loadavg");
    const auto space = text.rfind(' ');
    if (space == std::string::npos) return std::nullopt;
    return pidOfEntry(
        std::string(text.substr(space + 1, text.find('\n', space) - space - 1)).c_str());
}

// When the process started, in clock ticks since boot (the 22nd field of its stat).
std::optional<unsigned long long> startTicks(pid_t pid) {
    const std::string rest = statAfterName(pid);
    std::size_t field = 0;
    // rest starts with the blank before the state, field 3.
    for (int number = 3; number < 22; ++number) {
        field = rest.find(' ', field + 1);
        if (field == std::string::npos) return std::nullopt;
    }
    return std::strtoull(rest.c_str() + field + 1, nullptr, 10);
}

// Whether the process carries entry. A process in the middle of exec has no environment for
// a moment, which would let it slip through just as it became the program the run started:
// such a one is looked at again a few times.
bool carries(pid_t pid, std::string_view entry) {
    for (int look = 0; look < kExecLooks; ++look) {
        const auto block = environmentOf(pid);
        if (!block) return false;
        if (!block->empty()) return RunMark::blockHolds(*block, entry);
        if (isZombie(pid)) return false;
        std::this_thread::sleep_for(kExecLookInterval);
    }
    return false;
}

// A handle on one carrier that stays with that very process even if it ends and its number
// is used again; on kernels without process descriptors, the bare number.
class Carrier {
  public:
    // None when the process no longer carries the entry by the time it is held.
    static std::optional<Carrier> hold(pid_t pid, const std::string& entry) {
        FileDescriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (!handle.isOpen() && errno != ENOSYS) return std::nullopt;
        // Read after the handle was taken: what carries the entry now is what the handle holds.
        if (!carries(pid, entry)) return std::nullopt;
        return Carrier(pid, std::move(handle));
    }

    bool signal(int number) const {
        if (handle_.isOpen())
            return ::syscall(SYS_pidfd_send_signal, handle_.get(), number, nullptr, 0) == 0;
        return ::kill(pid_, number) == 0;
    }
    // The descriptor that becomes readable when the process ends, if there is one.
    int endWatch() const { return handle_.get(); }
    bool ended() const {
        if (!handle_.isOpen()) return ::kill(pid_, 0) != 0;
        pollfd watch{handle_.get(), POLLIN, 0};
        return ::poll(&watch, 1, 0) > 0;
    }

  private:
    Carrier(pid_t pid, FileDescriptor handle) : pid_(pid), handle_(std::move(handle)) {}
    pid_t pid_;
    FileDescriptor handle_;
};

std::vector<Carrier> heldCarriers(const RunMark& mark) {
    std::vector<Carrier> held;
    const std::string entry = mark.entry();
    for (pid_t pid : mark.carriers())
        if (auto carrier = Carrier::hold(pid, entry)) held.push_back(std::move(*carrier));
    return held;
}

// Waits until every one has ended or the deadline has come.
void waitForEnd(std::vector<Carrier>& carriers, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        std::erase_if(carriers, [](const Carrier& c) { return c.ended(); });
        const auto now = std::chrono::steady_clock::now();
        if (carriers.empty() || now >= deadline) return;
        std::vector<pollfd> watches;
        for (const auto& carrier : carriers)
            if (carrier.endWatch() >= 0) watches.push_back({carrier.endWatch(), POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Without process descriptors, look now and then.
        const int waitMs = watches.size() == carriers.size()
                               ? static_cast<int>(left.count()) + 1
                               : static_cast<int>(std::min<std::int64_t>(left.count() + 1, 20));
        ::poll(watches.data(), watches.size(), waitMs);
    }
}

}  // namespace

RunMark::RunMark() {
    gchar* text = g_uuid_string_random();
    value_ = text;
    g_free(text);
}

std::string RunMark::entry() const { return std::string(kVariable) + "=" + value_; }

std::vector<std::string> RunMark::environment() const {
    std::vector<std::string> result;
    const std::string prefix = std::string(kVariable) + "=";
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, prefix.size()) != prefix) result.emplace_back(*e);
    result.push_back(entry());
    return result;
}

bool RunMark::blockHolds(std::string_view block, std::string_view entry) {
    while (!block.empty()) {
        const auto end = block.find('\0');
        if (block.substr(0, end) == entry) return true;
        if (end == std::string_view::npos) return false;
        block.remove_prefix(end + 1);
    }
    return false;
}

void RunMark::rootStarted(pid_t root) {
    root_ = root;
    rootStartTicks_ = startTicks(root).value_or(0);
    rootStartedAt_ = std::chrono::steady_clock::now();
}

// Reading every process's environment costs far more than a short run, so the processes
// that started before the run are left out: soon after the root started, by their numbers
// alone; later by their start times.
std::vector<pid_t> RunMark::carriers() const {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    const std::string wanted = entry();
    const pid_t self = ::getpid();
    std::optional<pid_t> newest;
    if (root_ > 0 && std::chrono::steady_clock::now() - rootStartedAt_ < kNumbersKeepOrder)
        newest = newestProcess();
    const bool byNumber = newest && *newest >= root_;
    while (const dirent* item = ::readdir(proc)) {
        const auto pid = pidOfEntry(item->d_name);
        if (!pid || *pid == self) continue;
        if (byNumber && (*pid < root_ || *pid > *newest)) continue;
        if (!byNumber && root_ > 0 && startTicks(*pid).value_or(0) < rootStartTicks_) continue;
        if (carries(*pid, wanted)) found.push_back(*pid);
    }
    ::closedir(proc);
    return found;
}

std::size_t RunMark::signalCarriers(int signal) const {
    std::size_t reached = 0;
    for (const auto& carrier : heldCarriers(*this)) reached += carrier.signal(signal) ? 1 : 0;
    return reached;
}

void RunMark::endCarriers(std::chrono::steady_clock::time_point deadline) const {
    auto carriers = heldCarriers(*this);
    if (carriers.empty()) return;
    for (const auto& carrier : carriers) carrier.signal(SIGTERM);
    waitForEnd(carriers, deadline);
    for (int pass = 0; pass < kKillPasses; ++pass) {
        auto left = heldCarriers(*this);
        if (left.empty()) return;
        for (const auto& carrier : left) carrier.signal(SIGKILL);
        waitForEnd(left, std::chrono::steady_clock::now() + kKillPassInterval);
    }
}

}  // namespace quorvel
