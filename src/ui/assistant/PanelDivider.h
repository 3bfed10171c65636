#pragma once

#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>

#include <functional>
#include <optional>

namespace quorvel {

// The handle along the top edge of the agent panel: a strip 9 points high with a line at its
// top. Dragging it up makes the panel taller, as far as the window has room. The height when the
// drag began is kept for the whole drag, so the panel follows the pointer without drift.
class PanelDivider : public Gtk::Box {
  public:
    static constexpr int kHeightPoints = 9;

    // height reads the bound height, setHeight writes it (already clamped).
    PanelDivider(std::function<double()> height, std::function<void(double)> setHeight);

    bool dragging() const { return heightAtDragStart_.has_value(); }

  private:
    double windowY(double x, double y);

    std::function<double()> height_;
    std::function<void(double)> setHeight_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    std::optional<double> heightAtDragStart_;
    double startWindowY_ = 0;
};

}  // namespace quorvel
