#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/WaitLimit.h"

namespace Gtk {
class Widget;
}

namespace quorvel::test {

// The default time of the waits below (kWaitLimit): the windows, the shells and the X server
// answer slowly on a loaded machine.
inline constexpr double kWaitSeconds = std::chrono::duration<double>(kWaitLimit).count();

// Runs the main context until pred holds or the time is up; true when it held. It wakes for
// whatever the main loop hands over, and at least every few milliseconds to look again.
bool waitUntil(const std::function<bool()>& pred, double seconds = kWaitSeconds);

// As waitUntil, but gives up at once, after a last look, when `cannotCome` names why what it
// waits for cannot come anymore (a process that ended, a window that closed). None once pred
// held; otherwise why it gave up: that reason, or that the time was up.
std::optional<std::string> waitUntilUnless(
    const std::function<bool()>& pred,
    const std::function<std::optional<std::string>()>& cannotCome, double seconds = kWaitSeconds);

// Waits until the widget's window has drawn `frames` more frames; what the window had queued
// for its next frame (sizes, layout, compressed pointer motion) is done by then. False when the
// widget is not on screen or the time is up.
bool waitForFrames(Gtk::Widget& widget, int frames = 1, double seconds = kWaitSeconds);

// Waits until everything sent to the X server so far (keys, pointer, window sizes) has come
// back and been handled: a round trip to the display, then a frame of every shown window.
bool waitForDisplay(double seconds = kWaitSeconds);

// Waits until the windows are at rest: what handling the display's events queued (a window
// that resizes, a pane that gives way) has come back and been laid out as well.
bool waitForLayout(double seconds = kWaitSeconds);

}  // namespace quorvel::test
