#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <string>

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

}  // namespace quorvel::test
