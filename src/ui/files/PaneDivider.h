#pragma once

#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/separator.h>

#include <limits>
#include <optional>

namespace quorvel {

class FileBrowserWidth;

// The strip left of the file-browser pane that the user drags to resize it. A drag to the
// left widens the pane, as far as the window has room. The width at the start of a drag is held for
// the whole drag, so the pane follows the pointer without drift.
class PaneDivider : public Gtk::Box {
  public:
    static constexpr int kStripWidth = 9;

    explicit PaneDivider(FileBrowserWidth& width);

    // What one movement of a drag writes: the start width less the movement to the right,
    // no more than the room the window has, within the allowed range.
    static double draggedWidth(double startWidth, double translationX,
                               double roomPoints = std::numeric_limits<double>::infinity());

  private:
    void dragBegan();
    void dragUpdated();
    std::optional<double> pointerX() const;

    FileBrowserWidth& width_;
    Gtk::Separator line_{Gtk::Orientation::VERTICAL};
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    std::optional<double> widthAtDragStart_;
    std::optional<double> pointerAtDragStart_;
};

}  // namespace quorvel
