#pragma once

#include <gtkmm/window.h>

#include <string>

namespace quorvel::test {

// Presents the window and waits until it has the keyboard (the X input focus).
bool focusWindow(Gtk::Window& window);
// Presses keys as a person would, through the X server (xdotool names: "ctrl+shift+2",
// "F10"), and returns once the application has handled them.
void pressKeys(const std::string& keys);
// Types text as a person would, key by key through the X server, and returns once the
// application has handled it.
void typeText(const std::string& text);
// Moves the pointer off every window, so no hover state carries into the next test.
void parkPointer();
// Drags with the first mouse button from a point of the widget, dx pixels to the right.
bool dragWidget(Gtk::Widget& widget, double x, double y, int dx);
// Drags with the first mouse button from a point of the widget to a point of the screen.
bool dragWidgetToScreen(Gtk::Widget& widget, double x, double y, int screenX, int screenY);
// Clicks a mouse button at a point of the widget, through the X server.
bool clickWidget(Gtk::Widget& widget, double x, double y, int button = 1);

}  // namespace quorvel::test
