#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/ScopedConnection.h"
#include "base/Task.h"

namespace quorvel {

// Waits until an ssh tab's connection master answers, so that the first listing can ride
// it. Ends by calling onReady once: when the master answers, after the last failed check,
// or after a fixed wait when the tab has no control socket. Destroying it stops it silently.
// Main thread only.
class ConnectionProbe {
  public:
    struct Timing {
        std::chrono::milliseconds noSocketWait{2000};
        std::chrono::milliseconds pauseAfterFailure{1000};
        int maxChecks = 120;
    };

    ConnectionProbe(std::optional<std::string> socketPath, std::string destination,
                    std::function<void()> onReady, Timing timing);
    ConnectionProbe(std::optional<std::string> socketPath, std::string destination,
                    std::function<void()> onReady)
        : ConnectionProbe(std::move(socketPath), std::move(destination), std::move(onReady),
                          Timing{}) {}
    ~ConnectionProbe();
    ConnectionProbe(const ConnectionProbe&) = delete;
    ConnectionProbe& operator=(const ConnectionProbe&) = delete;

    bool isRunning() const { return running_; }
    int failedChecks() const { return failures_; }

  private:
    void check();
    void checked(bool alive);
    void finish();

    std::optional<std::string> socketPath_;
    std::string destination_;
    std::function<void()> onReady_;
    Timing timing_;
    int failures_ = 0;
    bool running_ = true;
    Task check_;
    ScopedConnection timer_;
};

}  // namespace quorvel
