#pragma once

#include <chrono>

#include "platform/FileDescriptor.h"

namespace quorvel {

// A sleep on the clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME),
// so a time limit of a minute is over a minute later on the wall, whatever happened in
// between. Another thread can cut it short.
class ContinuousSleep {
  public:
    ContinuousSleep();  // throws std::system_error when the kernel gives no timer
    ContinuousSleep(const ContinuousSleep&) = delete;
    ContinuousSleep& operator=(const ContinuousSleep&) = delete;

    // Sleeps for duration unless wake() came first (also before the call); true when the
    // time ran out. One call per object.
    bool sleepFor(std::chrono::nanoseconds duration);
    // From any thread.
    void wake();

  private:
    FileDescriptor timer_;
    FileDescriptor wakeUp_;
};

}  // namespace quorvel
