/*
 * A fixed-width strip with a centred vertical line and a column-resize cursor; each drag movement
 * becomes a pane width through draggedWidth.
 */
#include "ui/files/PaneDivider.h"

#include <gdkmm/cursor.h>

#include "core/files/FileBrowserWidth.h"

namespace quorvel {

PaneDivider::PaneDivider(FileBrowserWidth& width)
    : ResizeStrip(Gtk::Orientation::HORIZONTAL, width, Place::besidePane) {
    set_size_request(kStripWidth, -1);
    set_hexpand(false);
    line_.set_hexpand(true);
    line_.set_halign(Gtk::Align::CENTER);
    append(line_);
    set_cursor(Gdk::Cursor::create("col-resize"));
}

double PaneDivider::draggedWidth(double startWidth, double translationX, double roomPoints) {
    // Negated because the pane lies right of the strip, so a drag to the right narrows it.
    return FileBrowserWidth::kRange.dragged(startWidth, -translationX, roomPoints);
}

}  // namespace quorvel
