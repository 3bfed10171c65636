/*
 * Asks the manager to close all its windows, then runs the main loop until no controller is left
 * or the wait limit passes.
 */
#include "support/ui/ClosingTabs.h"

#include "support/ui/MainLoopWait.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"

namespace quorvel::test {

bool closeAllTabs(WindowManager& windows) {
    windows.closeAll();
    return waitUntil([&] { return windows.controllers().empty(); });
}

}  // namespace quorvel::test
