#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>

#include "base/ScopedConnection.h"

namespace quorvel {

// Keeps the keyboard where a terminal user expects it. GTK leaves the focus on the header
// bar's menu button after a menu command, and nowhere after a field gives it up; in both
// cases it goes back to the terminal. The header bar's buttons keep it when the keyboard
// went there itself (Tab, F6). Also remembers the last focused widget of the window's
// content, the target of the Edit commands chosen from the menu.
class FrameFocus {
  public:
    FrameFocus(Gtk::Window& window, std::function<void()> focusTerminal);
    ~FrameFocus();
    FrameFocus(const FrameFocus&) = delete;
    FrameFocus& operator=(const FrameFocus&) = delete;

    // The focused widget of the content, or the last one while a menu has the focus.
    GtkWidget* editTarget() const;
    // A menu of the window closed: the keyboard goes back unless its command moved it.
    void menuClosed();

  private:
    void focusChanged();
    void returnIfAdrift();
    void checkOnceIdle();
    bool isAdrift(GtkWidget* focus) const;

    Gtk::Window& window_;
    std::function<void()> focusTerminal_;
    GWeakRef lastContentFocus_;
    ScopedConnection focusChanged_;
    ScopedConnection pendingReturn_;
    // A menu closed and may hand the keyboard to its button.
    bool menuClosing_ = false;
};

}  // namespace quorvel
