#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>

#include "ui/common/EntryRowField.h"

namespace quorvel {

// A modal sheet over a frame: a title, a form of labelled rows, "Cancel" in the header bar's
// start and the confirm button, the default, at its end. Escape cancels; Return in a field
// presses the confirm button while it is enabled. Closing it in any way reports once through
// onClosed and gives the keyboard back to the frame's terminal.
class EditorSheet : public Gtk::Window {
  public:
    EditorSheet(Gtk::Window& parent, const Glib::ustring& title, const Glib::ustring& confirmTitle,
                int widthPoints);

    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    Gtk::Button& confirmButton() { return confirm_; }

  protected:
    // The form: libadwaita rows in one boxed list, then blocks under it.
    void addField(EntryRowField& field);
    // A row with a title and a control at its end (a spin button, a menu button).
    void addControlRow(const Glib::ustring& title, Gtk::Widget& control);
    // A block under the rows, with a heading when label is not empty.
    void addBlock(const Glib::ustring& label, Gtk::Widget& block);
    // A multi-line field that grows between minLines and maxLines of its font.
    static void fitLines(Gtk::ScrolledWindow& scroller, Gtk::TextView& view, int minLines,
                         int maxLines);
    // The field that has the keyboard when the sheet opens; else the form's first one.
    void startIn(EntryRowField& field);
    virtual void confirm() = 0;
    void finish();
    // The usual confirm: saves the form's model and closes, unless it cannot be saved yet.
    template <class Model>
    void saveAndFinish(Model& model) {
        if (!model.canSave()) return;
        model.save();
        finish();
    }

  private:
    Gtk::HeaderBar header_;
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button confirm_;
    Gtk::Box form_{Gtk::Orientation::VERTICAL, 8};
    GtkWidget* rows_;  // the form's AdwPreferencesGroup, owned by form_
    bool finished_ = false;
    std::function<void()> onClosed_;
};

}  // namespace quorvel
