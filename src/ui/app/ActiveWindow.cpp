/*
 * Gets the active window from GTK directly; null when the application has none.
 */
#include "ui/app/ActiveWindow.h"

namespace quorvel {

Gtk::Window* activeWindow(const Glib::RefPtr<Gtk::Application>& application) {
    return Glib::wrap(gtk_application_get_active_window(application->gobj()));
}

}  // namespace quorvel
