#include "ui/common/AccessibleName.h"

#include <gtk/gtk.h>

namespace quorvel {

void setAccessibleName(Gtk::Widget& widget, const Glib::ustring& name) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   name.c_str(), -1);
}

void setAccessibleDescription(Gtk::Widget& widget, const Glib::ustring& description) {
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

void nameListRow(Gtk::Widget& cell, const Glib::ustring& name, const Glib::ustring& description) {
    GtkWidget* row = cell.gobj();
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

}  // namespace quorvel
