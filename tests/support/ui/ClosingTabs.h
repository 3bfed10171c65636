#pragma once

namespace quorvel {
class WindowManager;
}

namespace quorvel::test {

// Closes every tab of the manager's windows and waits until their controllers are freed,
// which happens once the events that closed them are over. False when the time is up.
bool closeAllTabs(WindowManager& windows);

}  // namespace quorvel::test
