/*
 * Turns a SidebarMenu into a Gio menu model and a matching action group, and shows them as a
 * nested popover menu at a point on the owner widget. Each popup rebuilds both and unparents the
 * previous popover. It installs the new actions under the context prefix on the owner, where the
 * menu's detailed names resolve. A key controller stops Up and Down from wrapping past either end
 * of the page on screen.
 */
#include "ui/common/ContextMenu.h"

#include <gdkmm/rectangle.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace quorvel {

namespace {
constexpr const char* kActionPrefix = "context";

// The items of the menu page on screen, top to bottom.
void shownItems(Gtk::Widget& widget, std::vector<Gtk::Widget*>& items) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        // Hidden pages of a nested menu are not drawable, so only the page on screen is collected.
        // Items are told apart by the modelbutton CSS name.
        if (!child->is_drawable()) continue;
        if (std::string_view(gtk_widget_get_css_name(child->gobj())) == "modelbutton")
            items.push_back(child);
        else
            shownItems(*child, items);
    }
}

// GTK's menus wrap around: Up from the first item would land on the last, a destructive
// Delete. The arrows stop at either end instead.
bool stopAtEnds(Gtk::PopoverMenu& popover, guint keyval) {
    const bool up = keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up;
    const bool down = keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down;
    if (!up && !down) return false;
    std::vector<Gtk::Widget*> items;
    shownItems(popover, items);
    if (items.empty()) return false;
    auto* root = popover.get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    // The current item is the one that has the keyboard, or the one that holds the widget that
    // does.
    const auto at = std::find_if(items.begin(), items.end(), [focus](Gtk::Widget* item) {
        return focus && (focus == item || focus->is_ancestor(*item));
    });
    // Up from the first item, or with no item focused, moves to the first item and swallows the
    // key.
    if (up && (at == items.end() || at == items.begin())) {
        items.front()->grab_focus();
        return true;
    }
    // Down on the last item swallows the key so nothing moves; any other arrow goes on to the
    // menu's own handling.
    return down && at != items.end() && at + 1 == items.end();
}
}  // namespace

ContextMenu::ContextMenu(Gtk::Widget& owner) : owner_(owner) {}

ContextMenu::~ContextMenu() {
    if (popover_) popover_->unparent();
}

Glib::ustring ContextMenu::plainLabel(const std::string& title) {
    std::string escaped;
    for (char c : title) {
        escaped += c;
        // Doubles each underscore: my_host becomes my__host and is shown as typed.
        if (c == '_') escaped += '_';
    }
    return escaped;
}

void ContextMenu::build(const SidebarMenu& items, const Glib::RefPtr<Gio::Menu>& menu,
                        const Glib::RefPtr<Gio::SimpleActionGroup>& actions,
                        const std::string& prefix, int& counter) {
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        if (item.kind == SidebarMenuItem::Kind::divider) {
            // Only non-empty sections are appended, so a leading or repeated divider adds no empty
            // section.
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
        } else if (item.kind == SidebarMenuItem::Kind::submenu) {
            auto submenu = Gio::Menu::create();
            // The counter is shared with the recursion, so names stay unique across submenus. A, a
            // submenu of B and C, then D give i0, i1, i2 and i3.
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

void ContextMenu::popup(const SidebarMenu& items, double x, double y) {
    if (popover_) popover_->unparent();
    auto menu = Gio::Menu::create();
    actions_ = Gio::SimpleActionGroup::create();
    int counter = 0;
    build(items, menu, actions_, kActionPrefix, counter);
    owner_.insert_action_group(kActionPrefix, actions_);
    popover_ = std::make_unique<Gtk::PopoverMenu>(menu, Gtk::PopoverMenu::Flags::NESTED);
    popover_->set_parent(owner_);
    popover_->set_has_arrow(false);
    popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase lets the controller see an arrow before the menu moves the focus.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [popover = popover_.get()](guint keyval, guint, Gdk::ModifierType) {
            return stopAtEnds(*popover, keyval);
        },
        false);
    popover_->add_controller(keys);
    popover_->popup();
}

}  // namespace quorvel
