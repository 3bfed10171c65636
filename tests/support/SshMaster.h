#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitLimit.h"

namespace quorvel::test {

// A session id of the form a tab uses to name its connection socket, random so that tests
// running side by side never share one.
std::string randomSessionId();

// An interactive /usr/bin/ssh on a pseudo-terminal, as a terminal tab runs it: give it the
// tab's exact arguments (master options first). Its output is drained and kept.
class SshMaster {
  public:
    explicit SshMaster(const std::vector<std::string>& arguments);
    ~SshMaster();  // hangs up (SIGHUP, as closing a tab does) and waits for the end
    SshMaster(const SshMaster&) = delete;
    SshMaster& operator=(const SshMaster&) = delete;

    // Waits until a socket file appears at path; false when ssh ends or time runs out.
    bool waitForSocket(const std::string& path, std::chrono::milliseconds timeout = kWaitLimit);
    bool isRunning();
    pid_t pid() const { return pid_; }
    std::string output();

  private:
    void drain();

    pid_t pid_ = -1;
    int terminal_ = -1;
    bool ended_ = false;
    std::mutex lock_;
    std::string output_;
    std::thread reader_;
};

}  // namespace quorvel::test
