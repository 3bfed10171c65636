#include "ui/terminal/TerminalContextMenu.h"

#include <giomm/menu.h>

#include "base/Translation.h"

namespace quorvel {

TerminalContextMenu::TerminalContextMenu(Gtk::Widget& terminal, Gtk::Widget& anchor)
    : terminal_(terminal), anchor_(anchor) {
    // Taken before the terminal sees it, so a right click never starts a selection.
    click_ = Gtk::GestureClick::create();
    click_->set_button(GDK_BUTTON_SECONDARY);
    click_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click_->signal_pressed().connect([this](int, double x, double y) {
        click_->set_state(Gtk::EventSequenceState::CLAIMED);
        popup(x, y);
    });
    terminal_.add_controller(click_);
}

// The terminal belongs to the session and may outlive the menu.
TerminalContextMenu::~TerminalContextMenu() {
    terminal_.remove_controller(click_);
    if (popover_) popover_->unparent();
}

Gtk::PopoverMenu& TerminalContextMenu::popover() {
    if (popover_) return *popover_;
    auto menu = Gio::Menu::create();
    menu->append(_("Copy"), "win.copy");
    menu->append(_("Paste"), "win.paste");
    menu->append(_("Select All"), "win.select-all");
    popover_ = std::make_unique<Gtk::PopoverMenu>(menu);
    popover_->set_has_arrow(false);
    popover_->set_halign(Gtk::Align::START);
    popover_->set_parent(anchor_);
    // GTK would hand the focus to the window's first control when the menu closes.
    popover_->signal_closed().connect([this] { terminal_.grab_focus(); });
    return *popover_;
}

void TerminalContextMenu::popup(double x, double y) {
    // The Edit commands act on the focused widget.
    terminal_.grab_focus();
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t at{};
    if (!gtk_widget_compute_point(terminal_.gobj(), anchor_.gobj(), &in, &at)) at = in;
    const Gdk::Rectangle point(static_cast<int>(at.x), static_cast<int>(at.y), 1, 1);
    popover().set_pointing_to(point);
    popover().popup();
}

}  // namespace quorvel
