#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace quorvel::test {

// Runs the main loop until done() holds or the time limit passes; returns done().
inline bool runMainLoopUntil(const std::function<bool()>& done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // A timer source keeps the blocking iteration from sleeping past the deadline.
    const guint wake = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

}  // namespace quorvel::test
