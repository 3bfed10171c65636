#pragma once

#include <functional>

namespace quorvel {

// Hands work to the GLib main context, where all model state lives.
class MainExecutor {
  public:
    // Queues fn on the default main context. Safe from any thread; never runs fn inline.
    static void post(std::function<void()> fn, int priority = 200 /* G_PRIORITY_DEFAULT_IDLE */);
};

}  // namespace quorvel
