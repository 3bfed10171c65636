#pragma once

#include <gtkmm/image.h>

#include <string_view>

namespace quorvel {

// The look shared by the agent's views: the tertiary text colour and the quaternary and
// quinary fills behind code, output and rows. Loaded once for the display.
void installAgentStyle();

// An image of one of the specification's symbols, from the theme table.
void setSymbol(Gtk::Image& image, std::string_view symbol);

}  // namespace quorvel
