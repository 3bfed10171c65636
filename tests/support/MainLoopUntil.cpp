/*
 * Drives the default GLib main context on the calling thread until pred holds or the deadline
 * passes.
 */
#include "support/MainLoopUntil.h"

#include <glib.h>

namespace quorvel::test {

bool runMainLoopUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!pred() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    // Removed so the wake-up timer does not stay on the default context after the call.
    g_source_remove(tick);
    return pred();
}

}  // namespace quorvel::test
