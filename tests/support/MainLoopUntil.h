#pragma once

#include <chrono>
#include <functional>

#include "support/WaitLimit.h"

namespace quorvel::test {

// Runs the default main context until pred holds or the limit passes; returns pred(). A
// timer wakes the blocking iteration now and then, so the deadline is seen without spinning.
bool runMainLoopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = kWaitLimit);

}  // namespace quorvel::test
