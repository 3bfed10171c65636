/*
 * Sets what assistive technologies read, through GTK's accessible properties: on a widget itself,
 * on the list row around a cell, on a message dialog, or on the lists of untitled preferences
 * groups found by walking the widget tree. An empty description is reset rather than set. A dialog
 * heading loses its directional isolate characters first.
 */
#include "ui/common/AccessibleName.h"

#include <adwaita.h>
#include <gtk/gtk.h>

namespace quorvel {

void setAccessibleName(Gtk::Widget& widget, const Glib::ustring& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
}

void setAccessibleDescription(Gtk::Widget& widget, const Glib::ustring& description) {
    // An empty description clears the property instead of storing an empty string, so nothing is
    // read after the name.
    if (description.empty()) {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget.gobj()),
                                      GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        return;
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
}

void hideFromScreenReaders(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
}

namespace {

// The text without U+2066…U+2069, the directional isolates.
std::string withoutIsolates(const std::string& text) {
    std::string spoken;
    spoken.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // U+2066 to U+2069 are the UTF-8 bytes E2 81 A6 to E2 81 A9, and the bound check needs all
        // three bytes present. For example, Delete, an isolate, web, an isolate and a question
        // mark comes out as Delete web?.
        const bool isolate = at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
                             static_cast<unsigned char>(text[at + 1]) == 0x81 &&
                             static_cast<unsigned char>(text[at + 2]) >= 0xA6 &&
                             static_cast<unsigned char>(text[at + 2]) <= 0xA9;
        if (isolate) {
            // Together with the loop's own step, this passes all three bytes of the isolate.
            at += 2;
            continue;
        }
        spoken += text[at];
    }
    return spoken;
}

}  // namespace

void nameMessageDialog(GtkWidget* dialog, const std::string& heading) {
    const auto spoken = withoutIsolates(heading);
    gtk_window_set_title(GTK_WINDOW(dialog), spoken.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   spoken.c_str(), -1);
}

void nameListRow(Gtk::Widget& cell, const Glib::ustring& name, const Glib::ustring& description) {
    GtkWidget* row = cell.gobj();
    // Climbs from the cell until the parent is a list view; the widget reached then is the
    // toolkit's row. A cell not yet inside a list view climbs to the top, and the check below then
    // leaves it unnamed.
    while (row && gtk_widget_get_parent(row) && !GTK_IS_LIST_VIEW(gtk_widget_get_parent(row)))
        row = gtk_widget_get_parent(row);
    if (!row || !gtk_widget_get_parent(row)) return;
    auto* accessible = GTK_ACCESSIBLE(row);
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    if (description.empty())
        gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    else
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       description.c_str(), -1);
}

namespace {

bool untitledGroup(GtkWidget* widget) {
    if (!ADW_IS_PREFERENCES_GROUP(widget)) return false;
    const char* title = adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(widget));
    // A null title and an empty title both count as untitled.
    return !title || !*title;
}

void nameGroupLists(GtkWidget* widget, const char* name, bool inUntitledGroup) {
    inUntitledGroup = inUntitledGroup || untitledGroup(widget);
    // A titled group nested in an untitled one ends the untitled stretch, so its lists keep their
    // own naming.
    if (ADW_IS_PREFERENCES_GROUP(widget) && !untitledGroup(widget)) inUntitledGroup = false;
    if (inUntitledGroup && GTK_IS_LIST_BOX(widget)) {
        // Drops the labelled-by relation so the list is named only by name. The walk stops here
        // and leaves the list's rows untouched.
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name,
                                       -1);
        return;
    }
    for (auto* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        nameGroupLists(child, name, inUntitledGroup);
}

}  // namespace

void nameUntitledGroupLists(Gtk::Widget& root, const Glib::ustring& name) {
    nameGroupLists(root.gobj(), name.c_str(), false);
}

}  // namespace quorvel
