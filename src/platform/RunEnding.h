#pragma once

#include <chrono>

namespace quorvel {

// How what a command run leaves behind is ended, the same on this computer (the run keeper)
// and on a host (the run's script): every process of the run gets SIGTERM; those still there
// after kTermGrace get SIGKILL, and the run is looked over again for what was started
// meanwhile, kKillPassInterval apart, until a look finds nothing or kKillPasses looks are
// done (a process the kernel cannot end is given up on).
struct RunEnding {
    // The run keeper's stop line, a descriptor it is started with: its end stops the run.
    static constexpr int kKeeperStopLine = 3;
    static constexpr std::chrono::milliseconds kTermGrace{2000};
    static constexpr std::chrono::milliseconds kKillPassInterval{100};
    static constexpr int kKillPasses = 20;
};

}  // namespace quorvel
