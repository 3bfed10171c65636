#include "ui/files/PaneDivider.h"

#include <gdkmm/cursor.h>

#include <algorithm>
#include <limits>

#include "core/files/FileBrowserWidth.h"
#include "ui/layout/PaneFitLayout.h"

namespace quorvel {

PaneDivider::PaneDivider(FileBrowserWidth& width)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), width_(width) {
    set_size_request(kStripWidth, -1);
    set_hexpand(false);
    line_.set_hexpand(true);
    line_.set_halign(Gtk::Align::CENTER);
    append(line_);
    set_cursor(Gdk::Cursor::create("col-resize"));
    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_begin().connect([this](double, double) { dragBegan(); });
    drag_->signal_drag_update().connect([this](double, double) { dragUpdated(); });
    drag_->signal_drag_end().connect([this](double, double) {
        widthAtDragStart_.reset();
        pointerAtDragStart_.reset();
    });
    add_controller(drag_);
}

double PaneDivider::draggedWidth(double startWidth, double translationX, double roomPoints) {
    return FileBrowserWidth::clamped(std::min(startWidth - translationX, roomPoints));
}

// In the window's coordinates: the strip itself moves while the pane resizes, so a
// movement measured in its own coordinates would feed back into the drag.
std::optional<double> PaneDivider::pointerX() const {
    GdkEventSequence* sequence =
        gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(drag_->gobj()));
    GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(drag_->gobj()), sequence);
    double x = 0;
    double y = 0;
    if (!event || !gdk_event_get_position(event, &x, &y)) return std::nullopt;
    return x;
}

void PaneDivider::dragBegan() {
    widthAtDragStart_.reset();
    pointerAtDragStart_ = pointerX();
}

void PaneDivider::dragUpdated() {
    const auto x = pointerX();
    if (!x || !pointerAtDragStart_) return;
    if (!widthAtDragStart_) widthAtDragStart_ = width_.stored();
    // The pane beside this strip gets what its place has left; the drag stops where the
    // terminal's room begins.
    const auto* place = get_parent();
    const double room = place ? PaneFitLayout::roomFor(*place) - get_width()
                              : std::numeric_limits<double>::infinity();
    width_.set(draggedWidth(*widthAtDragStart_, *x - *pointerAtDragStart_, room));
}

}  // namespace quorvel
