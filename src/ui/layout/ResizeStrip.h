#pragma once

#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>

#include <optional>

namespace quorvel {

class StoredPaneSize;

// A strip along the leading edge of a pane that the user drags to resize it: moving it left
// (or up) grows the pane, as far as the window has room. The size when the drag began is held
// for the whole drag, so the pane follows the pointer without drift.
class ResizeStrip : public Gtk::Box {
  public:
    enum class Place { besidePane, insidePane };

    // axis is the one the pane grows along; place says whether the strip's parent is the
    // pane's place (and the strip takes part of its room) or the pane's own content.
    ResizeStrip(Gtk::Orientation axis, StoredPaneSize& size, Place place);

    bool dragging() const { return sizeAtDragStart_.has_value(); }

  private:
    double alongAxisInWindow(double x, double y);
    void dragUpdated(double dx, double dy);

    Gtk::Orientation axis_;
    StoredPaneSize& size_;
    Place place_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    std::optional<double> sizeAtDragStart_;
    double startInWindow_ = 0;
};

}  // namespace quorvel
