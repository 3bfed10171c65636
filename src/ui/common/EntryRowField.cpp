/*
 * Wraps one libadwaita entry row taken from a builder, keeps its own reference to the row while
 * the field lives, and forwards the row's changed signal to a sigc signal. Text, placeholder and
 * invalid state go through the row's editable interface or the text widget inside it.
 */
#include "ui/common/EntryRowField.h"

#include "ui/common/StyleSheet.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

EntryRowField::EntryRowField(const Glib::RefPtr<Gtk::Builder>& builder, const char* id)
    : row_(ADW_ENTRY_ROW(g_object_ref(UiTemplate::object(builder, id, ADW_TYPE_ENTRY_ROW)))),
      widget_(Glib::wrap(GTK_WIDGET(row_))) {
    g_signal_connect(row_, "changed", G_CALLBACK(onChanged), this);
}

EntryRowField::~EntryRowField() {
    // Disconnecting before the unref means no changed callback can reach this field after it is
    // destroyed.
    g_signal_handlers_disconnect_by_data(row_, this);
    g_object_unref(row_);
}

void EntryRowField::onChanged(GtkEditable*, gpointer self) {
    static_cast<EntryRowField*>(self)->changed_.emit();
}

Glib::ustring EntryRowField::get_text() const { return gtk_editable_get_text(GTK_EDITABLE(row_)); }

void EntryRowField::set_text(const Glib::ustring& text) {
    gtk_editable_set_text(GTK_EDITABLE(row_), text.c_str());
}

void EntryRowField::setPlaceholder(const Glib::ustring& text) {
    // libadwaita dims a placeholder only inside an entry; in a row it looked like typed text.
    installStyleSheet("row.entry text > placeholder { opacity: 0.55; }");
    // The placeholder is set only when the row has an inner text widget.
    if (GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(row_)))
        gtk_text_set_placeholder_text(GTK_TEXT(delegate), text.c_str());
}

void EntryRowField::setInvalid(bool invalid) {
    if (invalid)
        gtk_widget_add_css_class(GTK_WIDGET(row_), "error");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(row_), "error");
}

}  // namespace quorvel
