#include "ui/assistant/PanelDivider.h"

#include <gdkmm/cursor.h>
#include <gtkmm/root.h>
#include <gtkmm/separator.h>

#include <cmath>
#include <limits>

#include "ui/assistant/AssistantPanelHeight.h"
#include "ui/layout/PaneFitLayout.h"

namespace quorvel {

PanelDivider::PanelDivider(std::function<double()> height, std::function<void(double)> setHeight)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      height_(std::move(height)),
      setHeight_(std::move(setHeight)) {
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    line->set_vexpand(false);
    append(*line);
    set_size_request(-1, kHeightPoints);
    set_cursor(Gdk::Cursor::create("ns-resize"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Resize assistant panel", -1);

    drag_ = Gtk::GestureDrag::create();
    drag_->signal_drag_begin().connect([this](double x, double y) {
        heightAtDragStart_.reset();
        startWindowY_ = windowY(x, y);
    });
    drag_->signal_drag_update().connect([this](double dx, double dy) {
        double startX = 0;
        double startY = 0;
        drag_->get_start_point(startX, startY);
        // The strip moves as the panel grows, so the distance is measured in the window.
        const double moved = windowY(startX + dx, startY + dy) - startWindowY_;
        if (std::abs(moved) < 1 && !heightAtDragStart_) return;
        if (!heightAtDragStart_) heightAtDragStart_ = height_();
        // The strip sits in the panel it resizes; the drag stops where the terminal's room begins.
        const auto* panel = get_parent();
        setHeight_(AssistantPanelHeight::dragged(
            *heightAtDragStart_, -moved,
            panel ? PaneFitLayout::roomFor(*panel) : std::numeric_limits<double>::infinity()));
    });
    drag_->signal_drag_end().connect([this](double, double) { heightAtDragStart_.reset(); });
    add_controller(drag_);
}

double PanelDivider::windowY(double x, double y) {
    auto* root = get_root();
    if (!root) return y;
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t out{};
    if (!gtk_widget_compute_point(GTK_WIDGET(gobj()), GTK_WIDGET(root->gobj()), &in, &out))
        return y;
    return out.y;
}

}  // namespace quorvel
