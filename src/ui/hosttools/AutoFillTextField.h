#pragma once

#include <gtkmm/editable.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

#include "base/ScopedConnection.h"

namespace quorvel {

// A text field that tells input methods and password managers what it holds, and keeps a
// text owned elsewhere in step with what the user types: every edit goes to onEdit, and
// update() shows the owner's value.
class AutoFillTextField {
  public:
    enum class ContentType { username, password };

    // secure makes a field whose contents are never shown; it cannot change later.
    AutoFillTextField(ContentType contentType, const std::string& placeholder, bool secure,
                      std::function<void(const std::string&)> onEdit);
    ~AutoFillTextField();
    AutoFillTextField(const AutoFillTextField&) = delete;
    AutoFillTextField& operator=(const AutoFillTextField&) = delete;

    Gtk::Widget& widget() { return *widget_; }
    bool secure() const { return secure_; }
    // Sets the field's text only when it differs from value (canonically equivalent texts
    // are equal), so the cursor stays put while the user types.
    void update(const std::string& value);
    std::string text() const;

  private:
    Gtk::Editable& editable() const { return *editable_; }

    bool secure_;
    Gtk::Widget* widget_;
    Gtk::Editable* editable_;
    std::function<void(const std::string&)> onEdit_;
    ScopedConnection changed_;
};

}  // namespace quorvel
