#include "ui/hosttools/AutoFillTextField.h"

#include <gtkmm/entry.h>
#include <gtkmm/passwordentry.h>

namespace quorvel {

namespace {

std::string canonical(const Glib::ustring& text) {
    return text.normalize(Glib::NormalizeMode::NFC);
}

}  // namespace

AutoFillTextField::AutoFillTextField(ContentType contentType, const std::string& placeholder,
                                     bool secure, std::function<void(const std::string&)> onEdit)
    : secure_(secure), onEdit_(std::move(onEdit)) {
    if (secure) {
        // Its buffer keeps the text out of swap; the purpose is set to password by GTK.
        auto* field = Gtk::make_managed<Gtk::PasswordEntry>();
        field->property_placeholder_text() = placeholder;
        field->property_activates_default() = true;
        widget_ = field;
        editable_ = field;
    } else {
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->set_placeholder_text(placeholder);
        field->set_activates_default(true);
        // GTK has no user-name purpose; this keeps spelling help and emoji out of it.
        field->set_input_purpose(contentType == ContentType::password
                                     ? Gtk::InputPurpose::PASSWORD
                                     : Gtk::InputPurpose::FREE_FORM);
        field->set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::NO_EMOJI);
        widget_ = field;
        editable_ = field;
    }
    widget_->set_hexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   placeholder.c_str(), -1);
    changed_ = editable_->signal_changed().connect([this] {
        if (onEdit_) onEdit_(editable_->get_text());
    });
}

// The field may outlive this object inside its window for a moment.
AutoFillTextField::~AutoFillTextField() = default;

void AutoFillTextField::update(const std::string& value) {
    if (canonical(editable_->get_text()) == canonical(value)) return;
    editable_->set_text(value);
}

std::string AutoFillTextField::text() const { return editable_->get_text(); }

}  // namespace quorvel
