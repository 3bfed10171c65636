#pragma once

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "support/ui/WidgetTree.h"

namespace quorvel::test {

// Empty when the widget's accessible label is name, else what differs.
inline std::string accessibleLabelMismatch(const Gtk::Widget& widget, const std::string& name) {
    char* mismatch =
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(const_cast<GtkWidget*>(widget.gobj())),
                                           GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    std::string text = mismatch ? mismatch : "";
    g_free(mismatch);
    return text;
}

// Whether a screen reader reads the widget by a name of ours, or skips it as decoration.
inline bool namedOrHidden(const Gtk::Widget& widget) {
    auto* accessible = GTK_ACCESSIBLE(const_cast<GtkWidget*>(widget.gobj()));
    if (gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) return true;
    char* mismatch = gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    const bool hidden = !mismatch;
    g_free(mismatch);
    return hidden;
}

// The controls under root that a screen reader could only read by their widget type: fields,
// menu buttons and buttons that show an icon alone.
inline std::vector<std::string> unnamedControls(Gtk::Widget& root) {
    std::vector<std::string> unnamed;
    auto check = [&](Gtk::Widget& widget, const std::string& what) {
        if (widget.get_visible() && !namedOrHidden(widget)) unnamed.push_back(what);
    };
    for (auto* entry : descendants<Gtk::Entry>(root))
        check(*entry, "entry " + entry->get_placeholder_text());
    for (auto* menu : descendants<Gtk::MenuButton>(root))
        check(*menu, "menu " + menu->get_tooltip_text());
    for (auto* button : descendants<Gtk::Button>(root))
        if (!button->get_icon_name().empty()) check(*button, "button " + button->get_icon_name());
    return unnamed;
}

}  // namespace quorvel::test
