#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <list>

#include "core/terminal/TerminalSession.h"

namespace quorvel::test {

// Timers that run only when the test says so, for a session's TimerStarter: a test steps
// through what would happen over seconds without waiting for them.
class ManualTimers {
  public:
    TerminalSession::TimerStarter starter();

    // Runs the oldest live timer of this interval once, as its time had come, and forgets it
    // when it returns false. False when there was none.
    bool fire(std::chrono::milliseconds interval);
    // Live timers of this interval.
    int pending(std::chrono::milliseconds interval) const;

  private:
    struct Timer {
        sigc::slot<bool()> action;
        std::chrono::milliseconds interval;
    };
    std::list<Timer> timers_;  // a list: connections point at the slots
};

}  // namespace quorvel::test
