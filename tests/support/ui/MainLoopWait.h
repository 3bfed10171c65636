#pragma once

#include <functional>

namespace quorvel::test {

// Runs the main context until pred holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& pred, double seconds = 10.0);
// Lets pending main-loop work run for a moment.
void settle(double seconds = 0.2);

}  // namespace quorvel::test
