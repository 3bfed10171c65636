#pragma once

#include <adwaita.h>
#include <glibmm/ustring.h>
#include <gtkmm/builder.h>
#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

namespace quorvel {

// One text field of an editor sheet: the libadwaita entry row named id in the sheet's template
// (its title inside the row, Return pressing the sheet's default button), with the error style
// while its value is refused.
class EntryRowField {
  public:
    EntryRowField(const Glib::RefPtr<Gtk::Builder>& builder, const char* id);
    ~EntryRowField();
    EntryRowField(const EntryRowField&) = delete;
    EntryRowField& operator=(const EntryRowField&) = delete;

    Gtk::Widget& widget() { return *widget_; }
    // The text widget inside the row, where typing and Return arrive.
    GtkWidget* gobj() { return GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(row_))); }
    Glib::ustring get_text() const;
    void set_text(const Glib::ustring& text);
    void setPlaceholder(const Glib::ustring& text);
    void setInvalid(bool invalid);
    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    static void onChanged(GtkEditable*, gpointer self);

    AdwEntryRow* row_;
    Gtk::Widget* widget_;  // wrapper of row_, owned by the sheet's widget tree
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
