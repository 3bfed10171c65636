#include "support/ui/KeyEvents.h"

#include <gdk/x11/gdkx.h>
#include <glib.h>
#include <gtkmm/native.h>

#include <optional>
#include <tuple>
#include <vector>

#include "support/ui/MainLoopWait.h"

namespace quorvel::test {

namespace {

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
    for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

}  // namespace

// With no window manager under Xvfb, the X input focus is set directly.
bool focusWindow(Gtk::Window& window) {
    window.present();
    if (!waitUntil([&] { return window.get_mapped(); })) return false;
    auto* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    xdotool({"windowfocus", "--sync", std::to_string(gdk_x11_surface_get_xid(surface))});
    return waitUntil([&] { return window.is_active(); });
}

void pressKeys(const std::string& keys) {
    xdotool({"key", "--clearmodifiers", keys});
    waitForDisplay();
}

void typeText(const std::string& text) {
    xdotool({"type", "--delay", "20", text});
    waitForDisplay();
}

void parkPointer() { xdotool({"mousemove", "1590", "990"}); }

namespace {

// The X window and its coordinates of a point of the widget.
std::optional<std::tuple<std::string, int, int>> screenPoint(Gtk::Widget& widget, double x,
                                                             double y) {
    auto* native = widget.get_native();
    if (!native || !native->get_surface()) return std::nullopt;
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t out{};
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &in, &out))
        return std::nullopt;
    // Surface coordinates start outside the window's shadow.
    double dx = 0;
    double dy = 0;
    gtk_native_get_surface_transform(native->gobj(), &dx, &dy);
    return std::make_tuple(std::to_string(gdk_x11_surface_get_xid(native->get_surface()->gobj())),
                           static_cast<int>(out.x + dx), static_cast<int>(out.y + dy));
}

}  // namespace

bool clickWidget(Gtk::Widget& widget, double x, double y, int button) {
    auto point = screenPoint(widget, x, y);
    if (!point) return false;
    auto [window, px, py] = *point;
    xdotool({"mousemove", "--window", window, std::to_string(px), std::to_string(py), "click",
             std::to_string(button)});
    waitForDisplay();
    return true;
}

bool dragWidget(Gtk::Widget& widget, double x, double y, int dx) {
    auto point = screenPoint(widget, x, y);
    if (!point) return false;
    auto [window, px, py] = *point;
    xdotool({"mousemove", "--window", window, std::to_string(px), std::to_string(py)});
    waitForDisplay();
    xdotool({"mousedown", "1"});
    waitForDisplay();
    // In steps, as a hand moves.
    for (int step = 1; step <= 4; ++step) {
        xdotool({"mousemove", "--window", window, std::to_string(px + dx * step / 4),
                 std::to_string(py)});
        waitForDisplay();
    }
    // The button comes up where the last move left what it drags.
    waitForLayout();
    xdotool({"mouseup", "1"});
    waitForDisplay();
    return true;
}

bool dragWidgetToScreen(Gtk::Widget& widget, double x, double y, int screenX, int screenY) {
    auto point = screenPoint(widget, x, y);
    if (!point) return false;
    // A window without a window manager sits at the screen's origin.
    auto [window, px, py] = *point;
    xdotool({"mousemove", std::to_string(px), std::to_string(py)});
    waitForDisplay();
    xdotool({"mousedown", "1"});
    waitForDisplay();
    // In small steps, as a hand moves: past the drag threshold, then on to the target.
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
        xdotool({"mousemove", std::to_string(px + (screenX - px) * step / kSteps),
                 std::to_string(py + (screenY - py) * step / kSteps)});
        waitForDisplay();
    }
    waitForLayout();
    xdotool({"mouseup", "1"});
    waitForDisplay();
    return true;
}

}  // namespace quorvel::test
