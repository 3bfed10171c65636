#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace quorvel {

// The application's focused window, without a reference taken. gtkmm's get_active_window()
// takes one that nobody gives back, so a window once asked for would never be freed.
Gtk::Window* activeWindow(const Glib::RefPtr<Gtk::Application>& application);

}  // namespace quorvel
