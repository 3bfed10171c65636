#pragma once

#include <glib.h>

#include <vector>

namespace Gtk {
class Widget;
}

namespace quorvel::test {

// What a widget draws, as RGBA pixels over its own area.
struct WidgetPixels {
    int width = 0;
    int height = 0;
    std::vector<guint8> rgba;

    // Whether any pixel of the rectangle (in the widget's coordinates) differs.
    bool differsWithin(const WidgetPixels& other, int x, int y, int width, int height) const;
};

WidgetPixels pixelsOf(Gtk::Widget& widget);

// Whether the widget draws differently while its window shows where the keyboard is than
// while it does not. Leaves the window showing it.
bool drawsFocusRing(Gtk::Widget& widget);

// Whether, as area draws it on screen, the focus ring of focused (a widget inside area) shows
// along each of focused's four sides, none of them cut off. Leaves the window showing it.
bool focusRingShowsAround(Gtk::Widget& area, Gtk::Widget& focused);

}  // namespace quorvel::test
