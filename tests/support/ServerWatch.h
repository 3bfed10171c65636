#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>

namespace quorvel::test {

// Ends a test server with the process that started it, however that process ends, a crash or
// SIGKILL included, where no destructor runs. A watcher process waits on a pipe whose only
// write end is ours: the kernel closes it when we go, and the watcher then ends the server
// (and unmounts what was mounted for it). It signals through a pidfd, so a server that is
// already gone and reaped can never be mistaken for a new process with its number. (A
// parent-death signal would not do: it follows the thread that started the server, which need
// not live as long as the process.)
class ServerWatch {
  public:
    ServerWatch() = default;
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Starts watching server; false when the watcher could not be started. The watcher ends
    // it with signal; mountPoint, when not empty, is unmounted by the watcher then.
    bool start(pid_t server, const std::filesystem::path& mountPoint = {}, int signal = SIGTERM);
    // Ends the watch without the watcher ending the server (the caller ends it).
    void stop();

  private:
    pid_t watcherPid_ = 0;
    int line_ = -1;  // the write end of the watcher's pipe
};

}  // namespace quorvel::test
