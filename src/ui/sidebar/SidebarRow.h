#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <sigc++/sigc++.h>

#include "ui/common/ContextMenu.h"

namespace quorvel {

// The row of one host or snippet: symbol, one-line title and caption subtitle; highlighted
// under the pointer, its action on a double click, its menu on a secondary click.
class SidebarRow : public Gtk::Box {
  public:
    SidebarRow();

    void set(const Glib::ustring& title, const Glib::ustring& subtitle, const std::string& symbol);
    // Asked for the menu's items at each secondary click.
    void setMenu(std::function<SidebarMenu()> menu) { menu_ = std::move(menu); }

    sigc::signal<void()>& signal_action() { return action_; }
    // As a double click and a secondary click do, for the keyboard.
    void activate() { action_.emit(); }
    void showMenu();
    Glib::ustring titleText() const { return title_.get_text(); }
    Glib::ustring subtitleText() const { return subtitle_.get_text(); }

  private:
    void pressed(int pressCount, double x, double y);

    Gtk::Image icon_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 1};
    // An inscription's size never follows its text, so a row bound to another item while the
    // filter narrows the list is only drawn again, not measured again: the list keeps many
    // rows beyond those on screen, and measuring a wrapping title shaped its text for each.
    Gtk::Inscription title_;
    Gtk::Inscription subtitle_;
    std::string symbol_;
    ContextMenu contextMenu_{*this};
    std::function<SidebarMenu()> menu_;
    sigc::signal<void()> action_;
};

}  // namespace quorvel
