#include "support/ui/KeyEvents.h"

#include <gdk/x11/gdkx.h>
#include <glib.h>

#include <vector>

#include "support/ui/MainLoopWait.h"

namespace quorvel::test {

bool focusWindow(Gtk::Window& window) {
    window.present();
    return waitUntil([&] { return window.is_active(); });
}

void pressKeys(const std::string& keys) {
    const gchar* argv[] = {"xdotool", "key", "--clearmodifiers", keys.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
    settle(0.05);
}

}  // namespace quorvel::test
