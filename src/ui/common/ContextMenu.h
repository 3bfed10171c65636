#pragma once

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <memory>

#include "core/sidebar/SidebarMenuItem.h"

namespace quorvel {

// Shows a model-described menu as a popover at a point of its owner widget. The owner keeps
// one of these for as long as it lives.
class ContextMenu {
  public:
    explicit ContextMenu(Gtk::Widget& owner);
    ~ContextMenu();
    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    void popup(const SidebarMenu& menu, double x, double y);

    // Menu labels read "_" as a mnemonic; names shown as typed need it doubled.
    static Glib::ustring plainLabel(const std::string& title);
    // Fills menu and actions (named "<prefix>.iN") from items; dividers start new sections.
    static void build(const SidebarMenu& items, const Glib::RefPtr<Gio::Menu>& menu,
                      const Glib::RefPtr<Gio::SimpleActionGroup>& actions,
                      const std::string& prefix, int& counter);

  private:
    Gtk::Widget& owner_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace quorvel
