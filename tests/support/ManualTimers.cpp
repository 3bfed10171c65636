/*
 * Keeps each timer that starter() is asked for in a list instead of running it. fire runs one
 * matching timer by hand, and pending counts the live ones.
 */
#include "support/ManualTimers.h"

namespace quorvel::test {

TerminalSession::TimerStarter ManualTimers::starter() {
    return [this](sigc::slot<bool()> action, std::chrono::milliseconds interval) {
        timers_.push_back({std::move(action), interval});
        // Disconnecting the returned connection empties the stored slot, which fire and pending
        // then skip.
        return sigc::connection(timers_.back().action);
    };
}

bool ManualTimers::fire(std::chrono::milliseconds interval) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->interval != interval || it->action.empty()) continue;
        // Only one timer runs per call; one that returns true stays where it is for a later fire.
        if (!it->action()) timers_.erase(it);
        return true;
    }
    return false;
}

int ManualTimers::pending(std::chrono::milliseconds interval) const {
    int count = 0;
    for (const auto& timer : timers_)
        if (timer.interval == interval && !timer.action.empty()) ++count;
    return count;
}

}  // namespace quorvel::test
