/*
 * Turns a drag on the strip into a new stored pane size. At drag begin the pointer's place along
 * the axis is taken in window coordinates and any held size is cleared. Each update measures the
 * pointer's travel in the window, holds the stored size the first time that travel reaches one
 * pixel, and sets the size from that held size, the reversed travel and the room the surrounding
 * layout reports. Drag end clears the held size, so dragging() turns false again.
 */
#include "ui/layout/ResizeStrip.h"

#include <gtkmm/root.h>

#include <cmath>
#include <limits>

#include "core/store/StoredPaneSize.h"
#include "ui/layout/PaneFitLayout.h"

namespace quorvel {

ResizeStrip::ResizeStrip(Gtk::Orientation axis, StoredPaneSize& size, Place place)
    : Gtk::Box(axis, 0), axis_(axis), size_(size), place_(place) {
    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_begin().connect([this](double x, double y) {
        sizeAtDragStart_.reset();
        startInWindow_ = alongAxisInWindow(x, y);
    });
    drag_->signal_drag_update().connect([this](double dx, double dy) { dragUpdated(dx, dy); });
    drag_->signal_drag_end().connect([this](double, double) { sizeAtDragStart_.reset(); });
    add_controller(drag_);
}

void ResizeStrip::dragUpdated(double dx, double dy) {
    double startX = 0;
    double startY = 0;
    drag_->get_start_point(startX, startY);
    // The strip moves as the pane resizes, so the distance is measured in the window.
    const double moved = alongAxisInWindow(startX + dx, startY + dy) - startInWindow_;
    // Travel under one pixel before any size is held is ignored, so a plain click stores nothing;
    // once a size is held, even a return to zero travel is applied.
    if (std::abs(moved) < 1 && !sizeAtDragStart_) return;
    if (!sizeAtDragStart_) sizeAtDragStart_ = size_.stored();
    // The drag stops where the terminal's room begins.
    const auto* parent = get_parent();
    double room = std::numeric_limits<double>::infinity();
    if (parent) {
        room = PaneFitLayout::roomFor(*parent);
        // Beside the pane, the strip shares the pane's room, so its own thickness comes off: with
        // 400 of room and a 6-pixel strip, 394 is left.
        if (place_ == Place::besidePane)
            room -= axis_ == Gtk::Orientation::HORIZONTAL ? get_width() : get_height();
    }
    // The travel is negated because moving left or up gives a negative value but must grow the
    // pane.
    size_.set(size_.range().dragged(*sizeAtDragStart_, -moved, room));
}

double ResizeStrip::alongAxisInWindow(double x, double y) {
    const double own = axis_ == Gtk::Orientation::HORIZONTAL ? x : y;
    auto* root = get_root();
    // An unrooted strip, or a point that cannot be mapped to the window, falls back to the strip's
    // own coordinate.
    if (!root) return own;
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t out{};
    if (!gtk_widget_compute_point(GTK_WIDGET(gobj()), GTK_WIDGET(root->gobj()), &in, &out))
        return own;
    return axis_ == Gtk::Orientation::HORIZONTAL ? out.x : out.y;
}

}  // namespace quorvel
