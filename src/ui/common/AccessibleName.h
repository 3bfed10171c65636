#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/widget.h>

#include <string>

namespace quorvel {

// What a screen reader says for a widget: its name, then its description.
void setAccessibleName(Gtk::Widget& widget, const Glib::ustring& name);
void setAccessibleDescription(Gtk::Widget& widget, const Glib::ustring& description);
// Keeps a decorative widget out of what a screen reader reads.
void hideFromScreenReaders(Gtk::Widget& widget);

// A row of a list or table is the toolkit's own widget around the cells its factories made;
// it takes the keyboard's place in the list. The cell names it, each time it is bound.
void nameListRow(Gtk::Widget& cell, const Glib::ustring& name,
                 const Glib::ustring& description = {});

// Names a message dialog by its heading, as the window's title and what a screen reader
// reads: without the isolates that set a quoted name apart on screen, which a screen reader
// would read out, or stumble on.
void nameMessageDialog(GtkWidget* dialog, const std::string& heading);

// libadwaita names a preferences group's list by the group's title; the lists of the groups
// under root that have none are named name, rather than read by their widget type.
void nameUntitledGroupLists(Gtk::Widget& root, const Glib::ustring& name);

}  // namespace quorvel
