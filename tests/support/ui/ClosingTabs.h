#pragma once

namespace quorvel {
class WindowManager;
}

namespace quorvel::test {

// Closes every tab of the manager's windows and waits until none is left. False when the
// time is up.
bool closeAllTabs(WindowManager& windows);

}  // namespace quorvel::test
