/*
 * Turns a SidebarMenu into a Gio menu model and action group, and shows them as a nested popover
 * menu pointing at a one-pixel spot on the owner widget. Each popup discards the previous popover
 * and actions and installs fresh ones under the context prefix. Leaf actions are numbered i0, i1
 * and so on across submenus. There is no arrow key handling, so the menu keeps the toolkit's own.
 */
#include "ui/common/SidebarContextMenu.h"

#include <gdkmm/rectangle.h>

namespace quorvel {

namespace {
constexpr const char* kActionPrefix = "context";
}

SidebarContextMenu::SidebarContextMenu(Gtk::Widget& owner) : owner_(owner) {}

SidebarContextMenu::~SidebarContextMenu() {
    if (popover_) popover_->unparent();
}

Glib::ustring SidebarContextMenu::plainLabel(const std::string& title) {
    std::string escaped;
    for (char c : title) {
        escaped += c;
        if (c == '_') escaped += '_';
    }
    return escaped;
}

void SidebarContextMenu::build(const SidebarMenu& items, const Glib::RefPtr<Gio::Menu>& menu,
                               const Glib::RefPtr<Gio::SimpleActionGroup>& actions,
                               const std::string& prefix, int& counter) {
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        if (item.kind == SidebarMenuItem::Kind::divider) {
            // Empty sections are skipped, so a leading or doubled divider leaves no blank gap.
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
        } else if (item.kind == SidebarMenuItem::Kind::submenu) {
            auto submenu = Gio::Menu::create();
            build(item.children, submenu, actions, prefix, counter);
            section->append_submenu(plainLabel(item.title), submenu);
        } else {
            // Appending rather than operator+ keeps GCC 12 from a false -Wrestrict alarm.
            std::string name("i");
            name.append(std::to_string(counter++));
            actions->add_action(name, item.run);
            std::string detailed(prefix);
            detailed.append(".").append(name);
            section->append(plainLabel(item.title), detailed);
        }
    }
    if (section->get_n_items() > 0) menu->append_section(section);
}

void SidebarContextMenu::popup(const SidebarMenu& items, double x, double y) {
    // Unparents the old popover before the unique pointer below replaces it.
    if (popover_) popover_->unparent();
    auto menu = Gio::Menu::create();
    actions_ = Gio::SimpleActionGroup::create();
    int counter = 0;
    build(items, menu, actions_, kActionPrefix, counter);
    // Detailed names such as context.i0 resolve through this group on the owner, which is the
    // popover's parent.
    owner_.insert_action_group(kActionPrefix, actions_);
    popover_ = std::make_unique<Gtk::PopoverMenu>(menu, Gtk::PopoverMenu::Flags::NESTED);
    popover_->set_parent(owner_);
    popover_->set_has_arrow(false);
    popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    popover_->popup();
}

}  // namespace quorvel
