#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "core/util/AlertText.h"

namespace quorvel {

// Which button Return presses.
enum class AlertDefault {
    first,      // the alert's own action
    suggested,  // the alert's own action, in the suggested style: the step the user came for
    last,       // its Cancel: for questions raised by outside input, so a stray Return does nothing
};

// Shows an alert that core asked for as a modal AdwMessageDialog. The buttons are laid out
// in GNOME's order: the last one (Cancel) on the left, the first (the action) on the right.
class AlertPresenter {
  public:
    // parent may be null (no window yet); the application then keeps the program running
    // while the alert is up. done gets the chosen button's index exactly once; Escape and
    // closing the alert choose the last button.
    static void present(Gtk::Window* parent, const Glib::RefPtr<Gtk::Application>& application,
                        const AlertText& alert, AlertCompletion done,
                        AlertDefault defaultButton = AlertDefault::first);
    // The keyboard goes back to the terminal of the window the alert was over.
    static void returnFocus(GtkWindow* alert);
};

}  // namespace quorvel
