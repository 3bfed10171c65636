#include "ui/common/MenuButtonTooltip.h"

#include <gtkmm/popover.h>

namespace quorvel {

void setMenuButtonTooltip(Gtk::MenuButton& button, const std::string& text) {
    button.set_tooltip_text(text);
    // Setting the text queries the tooltip again, which hides a shown one. A menu model or a
    // popup function gives the button its popover later.
    auto follow = [&button, text] {
        auto* popover = button.get_popover();
        if (!popover) return;
        popover->signal_show().connect(
            [&button] { gtk_widget_set_tooltip_text(GTK_WIDGET(button.gobj()), nullptr); });
        popover->signal_hide().connect([&button, text] { button.set_tooltip_text(text); });
    };
    follow();
    button.property_popover().signal_changed().connect(follow);
}

}  // namespace quorvel
