#pragma once

#include <glib.h>

#include <vector>

namespace Gtk {
class Widget;
}

namespace quorvel::test {

// What the widget draws now, as RGBA pixels; empty when it draws nothing.
std::vector<guint8> pixelsOf(Gtk::Widget& widget);

// Whether the widget draws differently while its window shows where the keyboard is (a focus
// ring) than while it does not. Leaves the window showing it.
bool drawsFocusRing(Gtk::Widget& widget);

}  // namespace quorvel::test
