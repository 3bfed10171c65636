#pragma once

#include <gtkmm/spinner.h>

#include "base/ScopedConnection.h"

namespace quorvel {

// A spinner that turns by drawing itself again, 30 times a second. The toolkit's own spinner
// turns by a style animation, and every animated style change lays the whole window out
// again; on X11 each of those layouts asks the X server for the work area, several round
// trips a frame for as long as it turns.
class DrawnSpinner : public Gtk::Spinner {
  public:
    DrawnSpinner();

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    // Turns while spinning and on screen, and stands still otherwise.
    void follow();

    ScopedConnection turning_;
};

}  // namespace quorvel
