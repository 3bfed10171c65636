/*
 * Queues a function once on the GLib default context at a chosen priority.
 */
#include "base/MainExecutor.h"

#include <glib.h>

#include <memory>

namespace quorvel {

void MainExecutor::post(std::function<void()> fn, int priority) {
    // Heap-boxed so the C callback can reach it; the destroy notifier frees it.
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace quorvel
