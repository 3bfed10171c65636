#pragma once

#include <gtkmm/application.h>

#include <filesystem>

namespace quorvel {

// Help ▸ Quorvel Help, as the desktop does it: the help installed with the program opens in
// the user's default application for its kind of file. When it is not there, or nothing can
// open it, an alert says so plainly.
class HelpViewer {
  public:
    static void show(const Glib::RefPtr<Gtk::Application>& application,
                     const std::filesystem::path& helpFile);
};

}  // namespace quorvel
