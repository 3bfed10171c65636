#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "core/util/AlertText.h"

namespace quorvel {

// Shows an alert that core asked for as a modal AdwMessageDialog.
class AlertPresenter {
  public:
    // parent may be null (no window yet); the application then keeps the program running
    // while the alert is up. done gets the chosen button's index exactly once; Escape and
    // closing the alert choose the last button.
    static void present(Gtk::Window* parent, const Glib::RefPtr<Gtk::Application>& application,
                        const AlertText& alert, AlertCompletion done);
};

}  // namespace quorvel
