#pragma once

#include <gtkmm/headerbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>

#include "core/assistant/SettingsForm.h"
#include "ui/assistant/SettingsView.h"

namespace quorvel {

class AppSettings;

// The one settings window of the program. It is made with the menu bar and kept until the
// program ends; closing it only hides it, so the form keeps its state.
class SettingsWindowController {
  public:
    SettingsWindowController(AppSettings& settings, SettingsServices services);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // Brings the window to the front with the keyboard. A hidden window opens over parent
    // (when given), where the window manager centres it; a shown one stays where it is.
    void showSettings(Gtk::Window* parent);

    Gtk::Window& window() { return window_; }
    SettingsView& view() { return *view_; }

  private:
    void fitScreen(Gtk::Window* parent);

    Gtk::Window window_;
    Gtk::HeaderBar header_;
    Gtk::ScrolledWindow scroller_;
    std::shared_ptr<SettingsForm> form_;
    SettingsView* view_;
};

}  // namespace quorvel
