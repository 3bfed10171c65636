#pragma once

namespace quorvel {
class AppDelegate;
}

namespace quorvel::test {

// The application of the test binary: constructed once, registered and activated, so it
// goes through the real start-up and opens its first window.
AppDelegate& sharedDelegate();

}  // namespace quorvel::test
