#include "ui/common/EntryRowField.h"

namespace quorvel {

EntryRowField::EntryRowField(const Glib::ustring& title)
    : row_(ADW_ENTRY_ROW(g_object_ref_sink(adw_entry_row_new()))),
      widget_(Glib::wrap(GTK_WIDGET(row_))) {
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row_), title.c_str());
    // Return in the field presses the sheet's default button.
    if (GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(row_)))
        gtk_text_set_activates_default(GTK_TEXT(text), TRUE);
    g_signal_connect(row_, "changed", G_CALLBACK(onChanged), this);
}

EntryRowField::~EntryRowField() {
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
    if (GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(row_)))
        gtk_text_set_placeholder_text(GTK_TEXT(delegate), text.c_str());
}

void EntryRowField::setInputPurpose(GtkInputPurpose purpose) {
    adw_entry_row_set_input_purpose(row_, purpose);
}

void EntryRowField::setInvalid(bool invalid) {
    if (invalid)
        gtk_widget_add_css_class(GTK_WIDGET(row_), "error");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(row_), "error");
}

}  // namespace quorvel
