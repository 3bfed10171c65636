#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>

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
    // Adds a form row; label may be empty.
    void addRow(const Glib::ustring& label, Gtk::Widget& field);
    // A multi-line field that grows between minLines and maxLines of its font.
    static void fitLines(Gtk::ScrolledWindow& scroller, Gtk::TextView& view, int minLines,
                         int maxLines);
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
    Gtk::Grid form_;
    int rows_ = 0;
    bool finished_ = false;
    std::function<void()> onClosed_;
};

}  // namespace quorvel
