#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "support/ui/MainLoopWait.h"

namespace quorvel {
class TerminalSession;
}

namespace quorvel::test {

// Whether the session's terminal shows the text now.
bool screenHolds(const TerminalSession& session, std::string_view text);

// Waits until pred holds, as waitUntil does, while the session's process runs: once it has
// ended nothing more comes to its screen, so the wait gives up at once (after a last look)
// instead of at the time limit. The failure says which it was and shows the screen.
::testing::AssertionResult waitWhileRunning(TerminalSession& session,
                                            const std::function<bool()>& pred,
                                            double seconds = kWaitSeconds);

// Waits until the session's terminal shows the text, giving up when its process ends.
::testing::AssertionResult waitForScreen(TerminalSession& session, std::string_view text,
                                         double seconds = kWaitSeconds);

}  // namespace quorvel::test
