#pragma once

#include <functional>

namespace quorvel::test {

// Work for after the last test, while main() still runs. Whatever a test binary keeps for
// the whole run (the shared application and its windows) must go before exit() destroys
// the program's own function-local statics, which the windows still use as they close.
void atEndOfRun(std::function<void()> work);

// Called by the test main once the tests are done; latest registered first.
void finishRun();

}  // namespace quorvel::test
