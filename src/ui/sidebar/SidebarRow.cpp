/*
 * Builds the row of a host or snippet: an icon beside a title and a dimmed caption, both cut with
 * an ellipsis at the end. One click gesture sends a secondary click to a context menu built from
 * menu_ at that moment and a double primary click to the action signal. The keyboard reaches the
 * same two through activate and showMenu.
 */
#include "ui/sidebar/SidebarRow.h"

#include <gtkmm/gestureclick.h>

#include "ui/common/SymbolIcons.h"

namespace quorvel {

SidebarRow::SidebarRow() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    add_css_class("sidebar-row");
    set_hexpand(true);
    title_.set_xalign(0);
    title_.set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
    subtitle_.set_xalign(0);
    subtitle_.set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
    subtitle_.add_css_class("caption");
    subtitle_.add_css_class("dim-label");
    texts_.append(title_);
    texts_.append(subtitle_);
    texts_.set_hexpand(true);
    append(icon_);
    append(texts_);

    auto click = Gtk::GestureClick::create();
    // Button 0 lets one gesture see every button; the handler then picks button 3 or button 1 and
    // ignores the rest.
    click->set_button(0);
    click->signal_pressed().connect([this, click](int count, double x, double y) {
        if (click->get_current_button() == 3) {
            if (menu_) contextMenu_.popup(menu_(), x, y);
        } else if (click->get_current_button() == 1) {
            pressed(count, x, y);
        }
    });
    add_controller(click);
}

void SidebarRow::set(const Glib::ustring& title, const Glib::ustring& subtitle,
                     const std::string& symbol) {
    // Only the texts that changed are drawn again.
    if (title_.get_text() != title) title_.set_text(title);
    if (subtitle_.get_text() != subtitle) subtitle_.set_text(subtitle);
    // Setting even the same icon again lays the row out again.
    if (symbol == symbol_) return;
    symbol_ = symbol;
    icon_.set_from_icon_name(SymbolIcons::iconName(symbol));
}

void SidebarRow::showMenu() {
    // From the keyboard there is no pointer position, so the menu opens at the row's centre, at
    // 100, 12 for a row 200 wide and 24 high.
    if (menu_) contextMenu_.popup(menu_(), get_width() / 2.0, get_height() / 2.0);
}

void SidebarRow::pressed(int pressCount, double, double) {
    // Only a press count of exactly 2 acts, so the third click of a quick run does not repeat the
    // action.
    if (pressCount == 2) action_.emit();
}

}  // namespace quorvel
