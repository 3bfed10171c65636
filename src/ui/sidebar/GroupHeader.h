#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>

#include "ui/common/ContextMenu.h"

namespace quorvel {

// The header of a collapsible host section. A click flips the section, a secondary click
// opens its menu, and host drags drop onto it, highlighted while one hovers.
class GroupHeader : public Gtk::Box {
  public:
    GroupHeader();

    void set(const Glib::ustring& title, bool expanded);
    void setExpandedChanged(std::function<void(bool)> changed) {
        expandedChanged_ = std::move(changed);
    }
    void setDropAction(std::function<bool()> onDrop) { onDrop_ = std::move(onDrop); }
    void setMenu(std::function<SidebarMenu()> menu) { menu_ = std::move(menu); }
    // As a secondary click does, for the keyboard.
    void showMenu() {
        if (menu_) contextMenu_.popup(menu_(), get_width() / 2.0, get_height() / 2.0);
    }
    Glib::ustring titleText() const { return title_.get_text(); }

  private:
    Gtk::Label title_;
    // Stands in for the list's own disclosure control, which shares the expanded state.
    Gtk::Image disclosure_;
    bool expanded_ = true;
    ContextMenu contextMenu_{*this};
    std::function<void(bool)> expandedChanged_;
    std::function<bool()> onDrop_;
    std::function<SidebarMenu()> menu_;
};

}  // namespace quorvel
