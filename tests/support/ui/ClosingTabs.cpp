#include "support/ui/ClosingTabs.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "support/ui/MainLoopWait.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"

namespace quorvel::test {

bool closeAllTabs(WindowManager& windows) {
    std::vector<std::weak_ptr<TerminalWindowController>> tabs(windows.controllers().begin(),
                                                              windows.controllers().end());
    windows.closeAll();
    return waitUntil([&] {
        return std::ranges::all_of(tabs, [](const auto& tab) { return tab.expired(); });
    });
}

}  // namespace quorvel::test
