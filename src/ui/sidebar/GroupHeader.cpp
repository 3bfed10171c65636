/*
 * Builds the header row from an ellipsized title and a disclosure icon, then adds two controllers.
 * The click controller sends a primary single click as a request to flip expanded, and a secondary
 * click to the menu. The drop target takes host drags, sets the "targeted" style while one hovers
 * and hands the drop to onDrop_. set records the shown state; a flip goes only through the
 * callback.
 */
#include "ui/sidebar/GroupHeader.h"

#include <gtkmm/gestureclick.h>

#include "ui/common/SymbolIcons.h"
#include "ui/sidebar/HostDragContent.h"

namespace quorvel {

GroupHeader::GroupHeader() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4) {
    add_css_class("group-header");
    set_hexpand(true);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.add_css_class("heading");
    append(title_);
    append(disclosure_);
    disclosure_.add_css_class("dim-label");

    auto click = Gtk::GestureClick::create();
    // Button 0 listens to every button; the handler sorts them by the current button.
    click->set_button(0);
    click->signal_pressed().connect([this, click](int count, double x, double y) {
        if (click->get_current_button() == 3) {
            if (menu_) contextMenu_.popup(menu_(), x, y);
        } else if (click->get_current_button() == 1 && count == 1 && expandedChanged_) {
            // expanded_ stays as it is until the owner calls set.
            expandedChanged_(!expanded_);
        }
    });
    add_controller(click);

    auto drop = HostDragContent::makeDropTarget();
    drop->signal_enter().connect(
        [this](double, double) {
            add_css_class("targeted");
            return Gdk::DragAction::MOVE;
        },
        false);
    drop->signal_leave().connect([this] { remove_css_class("targeted"); });
    drop->signal_drop().connect(
        [this](const Glib::ValueBase&, double, double) {
            remove_css_class("targeted");
            // With no action set, the drop is refused.
            return onDrop_ && onDrop_();
        },
        false);
    add_controller(drop);
}

void GroupHeader::set(const Glib::ustring& title, bool expanded) {
    title_.set_text(title);
    expanded_ = expanded;
    disclosure_.set_from_icon_name(
        SymbolIcons::iconName(expanded ? "chevron.down" : "chevron.right"));
}

}  // namespace quorvel
