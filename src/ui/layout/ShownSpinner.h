#pragma once

#include <gtkmm/spinner.h>

namespace quorvel {

// A spinner that turns only while it is on screen. GTK keeps a spinning spinner's animation
// ticking when it sits on a hidden stack page or in a hidden tab, which costs a redraw of the
// window on every frame.
class ShownSpinner : public Gtk::Spinner {
  public:
    ShownSpinner();

    // Whether there is work to show; the spinner turns when this holds and it is mapped.
    void setActive(bool active);
    bool active() const { return active_; }

  private:
    void apply();

    bool active_ = false;
};

}  // namespace quorvel
