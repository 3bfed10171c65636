#include "support/ui/MainLoopWait.h"

#include <glib.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>
#include <utility>

namespace quorvel::test {

namespace {

// Runs the main context until pred holds, `cannotCome` names a reason or the time is up.
// Returns whether pred held, and the reason when it gave up for one.
std::pair<bool, std::optional<std::string>> runUntil(
    const std::function<bool()>& pred,
    const std::function<std::optional<std::string>()>& cannotCome, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // Wakes the blocking iteration now and then, for what changes outside the main loop (a
    // file, a process) and for the deadline.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = false;
    std::optional<std::string> reason;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        held = pred();
        if (held || std::chrono::steady_clock::now() >= deadline) break;
        if (cannotCome && (reason = cannotCome())) {
            // What came with the end (the last output before a process's exit) is handled.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            held = pred();
            break;
        }
        // Returns as soon as anything is due: an event, a reply, a frame, or the tick.
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return {held, held ? std::nullopt : reason};
}

}  // namespace

bool waitUntil(const std::function<bool()>& pred, double seconds) {
    return runUntil(pred, nullptr, seconds).first;
}

std::optional<std::string> waitUntilUnless(
    const std::function<bool()>& pred,
    const std::function<std::optional<std::string>()>& cannotCome, double seconds) {
    auto [held, reason] = runUntil(pred, cannotCome, seconds);
    if (held) return std::nullopt;
    if (reason) return "gave up at once: " + *reason;
    return "still not there after " + std::to_string(static_cast<int>(seconds)) + " s";
}

bool waitForFrames(Gtk::Widget& widget, int frames, double seconds) {
    auto* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock || !widget.get_mapped()) return false;
    int drawn = 0;
    const gulong handler = g_signal_connect(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer counter) { ++*static_cast<int*>(counter); }),
        &drawn);
    bool done = true;
    for (int frame = 1; frame <= frames && done; ++frame) {
        // A window with nothing to redraw asks for no frame of its own.
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
        done = waitUntil([&] { return drawn >= frame; }, seconds);
    }
    g_signal_handler_disconnect(clock, handler);
    return done;
}

bool waitForDisplay(double seconds) {
    if (auto* display = gdk_display_get_default()) gdk_display_sync(display);
    // Events arrive between frames too; the frame hands over what it held back.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    bool done = true;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_mapped()) done = waitForFrames(*window, 1, seconds) && done;
    return done;
}

bool waitForLayout(double seconds) { return waitForDisplay(seconds) && waitForDisplay(seconds); }

}  // namespace quorvel::test
