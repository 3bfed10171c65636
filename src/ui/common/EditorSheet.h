#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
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
//
// Each sheet's template lays it out: the window, with a header bar holding the label "heading"
// and the buttons "cancel" and "confirm" (the default widget), and its form.
class EditorSheet : public Gtk::Window {
  public:
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    Gtk::Button& confirmButton() { return confirm_; }

  protected:
    EditorSheet(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                Gtk::Window& parent, const Glib::ustring& title, const Glib::ustring& confirmTitle);

    // A multi-line field grows between minLines and maxLines of its font.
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
    Gtk::Button& cancel_;
    Gtk::Button& confirm_;
    bool finished_ = false;
    std::function<void()> onClosed_;
};

}  // namespace quorvel
