/*
 * Gives the sidebar tests real pointer input and row lookup. Pointer moves and clicks go through
 * the X server by running xdotool, so a running X display with xdotool installed is required.
 * Widget coordinates become root-window coordinates through GDK's X11 backend and Xlib. Any failed
 * xdotool run throws, so the test fails at once instead of waiting for input that never came.
 */
#include "SidebarUiHarness.h"

#include <gdkmm/surface.h>
#include <gtkmm/native.h>

#include <cstdlib>
#include <stdexcept>

#include "ui/sidebar/SidebarRow.h"

// Xlib last: its macros clash with the C++ wrappers.
#include <gdk/x11/gdkx.h>

namespace quorvel::test {

namespace {

// Runs through the shell; any non-zero exit, such as xdotool not being installed, throws.
void xdotool(const std::string& arguments) {
    if (std::system(("xdotool " + arguments).c_str()) != 0)
        throw std::runtime_error("xdotool " + arguments + " failed");
}

// Where the widget's point lies on the X screen.
std::pair<int, int> screenPoint(Gtk::Widget& widget, double x, double y) {
    auto* native = widget.get_native();
    if (!native) throw std::runtime_error("widget is not in a window");
    double surfaceX = 0, surfaceY = 0;
    // The surface transform is the offset from the surface's origin to the native widget's origin.
    native->get_surface_transform(surfaceX, surfaceY);
    double nativeX = 0, nativeY = 0;
    widget.translate_coordinates(*dynamic_cast<Gtk::Widget*>(native), x, y, nativeX, nativeY);
    int originX = 0, originY = 0;
    auto xid = gdk_x11_surface_get_xid(native->get_surface()->gobj());
    Window child = 0;
    auto* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // Finds where the X window's own corner lies on the root window.
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &originX, &originY,
                          &child);
    // For example, a window origin of (100, 50), a surface offset of (10, 10) and a point at (20,
    // 30) in the native give (130, 90); fractions are cut off.
    return {originX + static_cast<int>(surfaceX + nativeX),
            originY + static_cast<int>(surfaceY + nativeY)};
}

}  // namespace

SidebarRow* findRow(Gtk::Widget& root, const std::string& title) {
    for (auto* row : descendants<SidebarRow>(root))
        if (row->get_mapped() && row->titleText().raw() == title) return row;
    return nullptr;
}

void pointerMove(Gtk::Widget& widget, double x, double y) {
    auto [screenX, screenY] = screenPoint(widget, x, y);
    xdotool("mousemove --sync " + std::to_string(screenX) + " " + std::to_string(screenY));
}

bool pointerHover(Gtk::Widget& widget, double x, double y) {
    std::pair<int, int> sent{-1, -1};
    // Returns as soon as the widget is hovered. The pointer is sent again only when the widget's
    // screen point differs from the last one sent, and never while the widget has no width.
    return waitUntil([&] {
        if ((widget.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT)
            return true;
        if (widget.get_width() > 0 && screenPoint(widget, x, y) != sent) {
            sent = screenPoint(widget, x, y);
            // A pointer already resting there (left by an earlier test) makes no motion, so
            // the toolkit would never see it enter: it comes from the corner each time.
            xdotool("mousemove --sync 0 0");
            pointerMove(widget, x, y);
        }
        return false;
    });
}

bool pointerDoubleClick(Gtk::Widget& widget) {
    if (!pointerHover(widget, widget.get_width() / 2.0, widget.get_height() / 2.0)) return false;
    // Two presses of button 1, 60 ms apart, at the point just hovered.
    xdotool("click --repeat 2 --delay 60 1");
    return true;
}

void pointerButton(bool down) { xdotool(std::string(down ? "mousedown" : "mouseup") + " 1"); }

}  // namespace quorvel::test
