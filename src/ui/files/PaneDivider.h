#pragma once

#include <gtkmm/separator.h>

#include <limits>

#include "ui/layout/ResizeStrip.h"

namespace quorvel {

class FileBrowserWidth;

// The strip left of the file-browser pane that the user drags to resize it.
class PaneDivider : public ResizeStrip {
  public:
    static constexpr int kStripWidth = 9;

    explicit PaneDivider(FileBrowserWidth& width);

    // What one movement of a drag writes: the start width less the movement to the right,
    // no more than the room the window has, within the allowed range.
    static double draggedWidth(double startWidth, double translationX,
                               double roomPoints = std::numeric_limits<double>::infinity());

  private:
    Gtk::Separator line_{Gtk::Orientation::VERTICAL};
};

}  // namespace quorvel
