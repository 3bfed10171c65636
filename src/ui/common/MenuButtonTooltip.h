#pragma once

#include <gtkmm/menubutton.h>

#include <string>

namespace quorvel {

// Gives a menu button its tooltip, shown only while its menu is closed: GTK would leave the
// tooltip over the open menu.
void setMenuButtonTooltip(Gtk::MenuButton& button, const std::string& text);

}  // namespace quorvel
