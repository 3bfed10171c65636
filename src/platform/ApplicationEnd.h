#pragma once

#include <functional>

#include "base/ScopedConnection.h"

namespace quorvel {

// Runs action once the running application shuts down: its main loop has ended and the work
// still on its way is about to be stopped with the program. Nothing happens without a running
// application (as in tests). Main thread only.
ScopedConnection onApplicationEnd(std::function<void()> action);

}  // namespace quorvel
