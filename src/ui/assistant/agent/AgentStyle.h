#pragma once

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// The look shared by the agent's views: the tertiary text colour and the quaternary and
// quinary fills behind code, output and rows. Loaded once for the display.
void installAgentStyle();

// A sheet of the agent over parent: modal, of a fixed width, drawing its own header.
void prepareAgentSheet(Gtk::Window& sheet, Gtk::Window& parent, int widthPoints);

// An image for one of the panel's symbol names, through the theme table.
void setSymbol(Gtk::Image& image, std::string_view symbol);

// Text from the model, the user or a command: never read as markup, leading-aligned.
void plainLabel(Gtk::Label& label, const std::string& text, bool wrap = true);

// Return (without Shift) in the field runs action, which says whether it took the key;
// Shift+Return starts a new line.
void onReturn(Gtk::TextView& field, std::function<bool()> action);

}  // namespace quorvel
