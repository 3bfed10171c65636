/*
 * Waits on a terminal session's screen while watching whether its process has ended. screenHolds
 * searches the view's current screen text. waitWhileRunning hands waitUntilUnless an end check
 * built on the session's exit message. waitForScreen joins the two and names the awaited text on
 * failure.
 */
#include "support/ui/ScreenWait.h"

#include <string>

#include "core/terminal/TerminalSession.h"

namespace quorvel::test {

bool screenHolds(const TerminalSession& session, std::string_view text) {
    return session.terminalView().screenText().find(text) != std::string::npos;
}

::testing::AssertionResult waitWhileRunning(TerminalSession& session,
                                            const std::function<bool()>& pred, double seconds) {
    const auto ended = [&]() -> std::optional<std::string> {
        // A present exit message is what counts as the process having ended; while there is none,
        // the wait goes on.
        if (const auto& message = session.exitMessage())
            return "the terminal's process ended (" + *message + ")";
        return std::nullopt;
    };
    const auto why = waitUntilUnless(pred, ended, seconds);
    if (!why) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << *why << "; the screen:\n"
                                         << session.terminalView().screenText();
}

::testing::AssertionResult waitForScreen(TerminalSession& session, std::string_view text,
                                         double seconds) {
    auto result = waitWhileRunning(
        session, [&] { return screenHolds(session, text); }, seconds);
    // Added only on failure, after the reason and the screen dump.
    if (!result) result << "\nwaited for: " << text;
    return result;
}

}  // namespace quorvel::test
