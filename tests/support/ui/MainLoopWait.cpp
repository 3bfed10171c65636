#include "support/ui/MainLoopWait.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace quorvel::test {

bool waitUntil(const std::function<bool()>& pred, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

void settle(double seconds) {
    waitUntil([] { return false; }, seconds);
}

}  // namespace quorvel::test
