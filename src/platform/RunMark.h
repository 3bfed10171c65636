#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A variable unique to one run, set in the environment of the run's first process. Whatever
// the run starts inherits it, also a process that leaves the run's process group or session
// (setsid, setpgid, a daemon's double fork), so everything the run left can be found and
// ended. Only a process that clears its environment on purpose sheds it, and processes that
// run as another user (sudo) are beyond it. Usable from any thread.
class RunMark {
  public:
    static constexpr std::string_view kVariable = "QUORVEL_RUN";
    // How long the processes of a run that is being ended get between TERM and KILL.
    static constexpr std::chrono::milliseconds kTermGrace = std::chrono::seconds(2);

    // A new random value.
    RunMark();
    explicit RunMark(std::string value) : value_(std::move(value)) {}

    const std::string& value() const { return value_; }
    // "QUORVEL_RUN=value".
    std::string entry() const;
    // This program's environment with the mark in place of any it inherited.
    std::vector<std::string> environment() const;

    // The run's first process has started (it carries the mark): carriers are looked for
    // among the processes started since.
    void rootStarted(pid_t root);

    // Whether a process environment block (NUL-separated entries) holds entry exactly.
    static bool blockHolds(std::string_view block, std::string_view entry);
    // The processes of this user that carry the mark now; zombies carry nothing.
    std::vector<pid_t> carriers() const;
    // Sends signal to every carrier; how many were reached.
    std::size_t signalCarriers(int signal) const;
    // Ends every carrier: TERM, then KILL to whatever is left at deadline, again until none is
    // found (what a carrier forked meanwhile is found on the next look). Bounded: a carrier the
    // kernel cannot end (stuck in a device wait) is given up on after a few looks.
    void endCarriers(std::chrono::steady_clock::time_point deadline) const;

  private:
    std::string value_;
    pid_t root_ = 0;
    // When the root started, in clock ticks since boot; nothing started earlier can carry it.
    unsigned long long rootStartTicks_ = 0;
    std::chrono::steady_clock::time_point rootStartedAt_;
};

}  // namespace quorvel
