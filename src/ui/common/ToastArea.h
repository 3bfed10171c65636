#pragma once

#include <adwaita.h>
#include <gtkmm/overlay.h>

#include <functional>

namespace quorvel {

// Shows toasts over its child at the top or the bottom, whichever keeps the terminal's line
// being typed on in sight; a toast at the bottom, as elsewhere on GNOME, when that line is
// in the upper half.
class ToastArea : public Gtk::Overlay {
  public:
    // Whether the bottom of the area is to be kept clear, asked as each toast comes.
    explicit ToastArea(std::function<bool()> bottomInUse);

    // The area that child shows in, or null.
    static ToastArea* of(Gtk::Widget& child);
    // Takes a reference of its own.
    void add(AdwToast* toast);
    // Moves the toasts to the other end when the line being typed on has come under them.
    void place();

  private:
    std::function<bool()> bottomInUse_;
    AdwToastOverlay* toasts_;
};

}  // namespace quorvel
