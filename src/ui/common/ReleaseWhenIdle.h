#pragma once

#include <glib.h>

#include <memory>

namespace quorvel {

// Destroys object once the current event is over: for a sheet or window whose own handler is
// the caller, and which must not go while that handler still runs. The object is hidden by the
// caller; until then nothing else may reach it.
template <typename T>
void releaseWhenIdle(std::unique_ptr<T> object) {
    if (!object) return;
    // The idle source owns the object, so it goes with the source, run or removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return gboolean(G_SOURCE_REMOVE); },
        object.release(), [](gpointer owned) { delete static_cast<T*>(owned); });
}

}  // namespace quorvel
