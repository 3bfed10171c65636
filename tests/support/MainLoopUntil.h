#pragma once

#include <chrono>
#include <functional>

namespace quorvel::test {

// Runs the default main context until pred holds or the limit passes; returns pred(). The
// default limit only ends a failing run: a loaded machine runs niced helpers (du) slowly. A
// timer wakes the blocking iteration now and then, so the deadline is seen without spinning.
bool runMainLoopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace quorvel::test
