/*
 * Checks /proc once a millisecond until the given thread of this process is blocked in poll or
 * ppoll, or until a deadline passes.
 */
#include "support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "support/SampleFiles.h"

namespace quorvel::test {

namespace {

// /proc names the system call a thread is blocked in by its number.
bool inPoll(pid_t thread) {
    std::istringstream fields(readFile("/proc/self/task/" + std::to_string(thread) + "/syscall"));
    long number = -1;
    // A first field that is not a number, as when the file could not be read, counts as not
    // polling.
    if (!(fields >> number)) return false;
#ifdef SYS_poll
    // SYS_poll is not defined on every architecture, so where it is missing only ppoll is checked.
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

}  // namespace

pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool waitUntilPolling(pid_t thread, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!inPoll(thread)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quorvel::test
