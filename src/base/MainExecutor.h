#pragma once

#include <functional>

namespace quorvel {

// Hands work to the GLib main context, where all model state lives.
class MainExecutor {
  public:
    // Queues fn on the default main context. Safe from any thread; never runs fn inline.
    // After redraws and other idle work (G_PRIORITY_DEFAULT_IDLE).
    static constexpr int kIdlePriority = 200;
    // Ahead of a frame that is due (G_PRIORITY_DEFAULT): for an answer someone waits on.
    static constexpr int kPromptPriority = 0;

    // Queues fn on the default main context. Safe from any thread; never runs fn inline.
    static void post(std::function<void()> fn, int priority = kIdlePriority);
};

}  // namespace quorvel
