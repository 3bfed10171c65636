#pragma once

#include <sys/types.h>

#include <chrono>

#include "support/WaitLimit.h"

namespace quorvel::test {

// The kernel's id of the calling thread.
pid_t currentThreadId();

// Waits until the thread of this process is blocked in poll(), so that what is meant to cut a
// wait short comes while it waits. False when the time is up.
bool waitUntilPolling(pid_t thread,
                      double seconds = std::chrono::duration<double>(kWaitLimit).count());

}  // namespace quorvel::test
