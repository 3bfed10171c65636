#pragma once

#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <memory>

namespace quorvel {

// The terminal's right-click menu: the Edit commands Copy, Paste and Select All of the
// window. The popover hangs from anchor; the clicks come from the terminal.
class TerminalContextMenu {
  public:
    TerminalContextMenu(Gtk::Widget& terminal, Gtk::Widget& anchor);
    ~TerminalContextMenu();
    TerminalContextMenu(const TerminalContextMenu&) = delete;
    TerminalContextMenu& operator=(const TerminalContextMenu&) = delete;

    // Built at the first use: most terminals never show their menu.
    Gtk::PopoverMenu& popover();
    // Opens the menu at a point of the terminal.
    void popup(double x, double y);

  private:
    Gtk::Widget& terminal_;
    Gtk::Widget& anchor_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    Glib::RefPtr<Gtk::GestureClick> click_;
};

}  // namespace quorvel
