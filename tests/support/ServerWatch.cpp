#include "support/ServerWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quorvel::test {

namespace {

// In the forked watcher of a process that may run threads: system calls only until _exit.
[[noreturn]] void watch(int line, int pidfd, const char* mountPoint, int signal) {
    // A signal to the whole process group (Ctrl+C, timeout's TERM) ends the test with it;
    // the watcher must outlive that to clean up.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(signal, SIG_IGN);
    const int devNull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
    // Every other descriptor closed: the write end of another watcher's line held here would
    // keep that watcher waiting after its process has gone.
    const unsigned low = static_cast<unsigned>(std::min(line, pidfd));
    const unsigned high = static_cast<unsigned>(std::max(line, pidfd));
    ::syscall(SYS_close_range, 3u, low - 1, 0u);
    ::syscall(SYS_close_range, low + 1, high - 1, 0u);
    ::syscall(SYS_close_range, high + 1, ~0u, 0u);
    pollfd watched[2] = {{line, POLLIN, 0}, {pidfd, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    // The line closed (our process is gone or stops the server): end the server. Or the
    // server ended by itself: nothing to do.
    if (watched[1].revents == 0) ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u);
    if (*mountPoint) ::umount2(mountPoint, MNT_DETACH);
    ::_exit(0);
}

}  // namespace

ServerWatch::~ServerWatch() { stop(); }

bool ServerWatch::start(pid_t server, const std::filesystem::path& mountPoint, int signal) {
    // Copied before the fork: the watcher may not allocate.
    const std::string mount = mountPoint.string();
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, server, 0));
    int pipe[2];
    if (pidfd < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) {
        if (pidfd >= 0) ::close(pidfd);
        return false;
    }
    const pid_t watcher = ::fork();
    if (watcher == 0) watch(pipe[0], pidfd, mount.c_str(), signal);
    ::close(pipe[0]);
    ::close(pidfd);
    if (watcher < 0) {
        ::close(pipe[1]);
        return false;
    }
    watcherPid_ = watcher;
    line_ = pipe[1];
    return true;
}

void ServerWatch::stop() {
    if (watcherPid_ == 0) return;
    ::close(line_);
    ::waitpid(watcherPid_, nullptr, 0);
    watcherPid_ = 0;
    line_ = -1;
}

}  // namespace quorvel::test
