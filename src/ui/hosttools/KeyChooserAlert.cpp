/*
 * Builds an Adwaita message dialog that asks whether to install a public key, optionally with a
 * drop-down of keys, and reports the answer once through a callback. make sets up the responses:
 * Cancel is also the close response, and Install is the suggested default. It also adds the
 * drop-down when the chooser asks for one. present hands a heap-held Pending record to the
 * dialog's "response" signal. answered reads the drop-down from that record, and forget frees the
 * record when the connection goes away. make must run before present, which needs the dialog it
 * built.
 */
#include "ui/hosttools/KeyChooserAlert.h"

#include <gtkmm/stringlist.h>

#include <memory>

#include "base/Translation.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

namespace {

constexpr const char* kInstall = "install";
constexpr const char* kCancel = "cancel";
constexpr int kPopupWidth = 260;

// Links one "response" connection to the drop-down, which may be null, and to the callback that
// still waits for an answer.
struct Pending {
    Gtk::DropDown* popup;
    std::function<void(std::optional<std::size_t>)> done;
};

// done is moved out and cleared before it runs, so a second response does nothing. Any response
// other than install, including closing the dialog (mapped to cancel), gives nullopt. With no
// drop-down, index 0 names the single key.
void answered(AdwMessageDialog* dialog, const char* response, gpointer data) {
    AlertPresenter::returnFocus(GTK_WINDOW(dialog));
    auto* pending = static_cast<Pending*>(data);
    if (!pending->done) return;
    auto done = std::move(pending->done);
    pending->done = nullptr;
    if (g_strcmp0(response, kInstall) != 0) {
        done(std::nullopt);
        return;
    }
    done(pending->popup ? pending->popup->get_selected() : 0);
}

// Destroy-notify of the signal connection. Adopting the pointer deletes the Pending exactly once,
// when the dialog drops the handler.
void forget(gpointer data, GClosure*) {
    std::unique_ptr<Pending> owned(static_cast<Pending*>(data));
}

}  // namespace

KeyChooserAlert KeyChooserAlert::make(Gtk::Window* parent,
                                      const SSHKeyInstall::KeyChooser& chooser) {
    KeyChooserAlert alert;
    GtkWidget* widget =
        adw_message_dialog_new(parent ? parent->gobj() : nullptr, chooser.message.c_str(),
                               chooser.informativeText.c_str());
    alert.dialog = ADW_MESSAGE_DIALOG(widget);
    // buttons[1] labels Cancel and buttons[0] labels Install; at() throws if the chooser has fewer
    // than two labels.
    adw_message_dialog_add_responses(alert.dialog, kCancel, chooser.buttons.at(1).c_str(), kInstall,
                                     chooser.buttons.at(0).c_str(), nullptr);
    adw_message_dialog_set_response_appearance(alert.dialog, kInstall, ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(alert.dialog, kInstall);
    adw_message_dialog_set_close_response(alert.dialog, kCancel);
    nameMessageDialog(widget, chooser.message);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
    if (chooser.showsPopup) {
        std::vector<Glib::ustring> names(chooser.items.begin(), chooser.items.end());
        alert.popup = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
        alert.popup->set_selected(static_cast<guint>(chooser.selectedIndex));
        alert.popup->set_size_request(kPopupWidth, -1);
        alert.popup->set_halign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(alert.popup->gobj()),
                                       GTK_ACCESSIBLE_PROPERTY_LABEL, _("Public key"), -1);
        adw_message_dialog_set_extra_child(alert.dialog, GTK_WIDGET(alert.popup->gobj()));
    }
    return alert;
}

void KeyChooserAlert::present(std::function<void(std::optional<std::size_t>)> done) {
    // The Pending is released to GLib here; from now on the connection owns it, and forget deletes
    // it.
    auto pending = std::make_unique<Pending>(Pending{popup, std::move(done)});
    g_signal_connect_data(dialog, "response", G_CALLBACK(answered), pending.release(), forget,
                          static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(dialog));
    // The window would give the keyboard to the key list, where Return opens the list; it
    // starts on Install Key, so Return installs the chosen key.
    if (GtkWidget* install = gtk_window_get_default_widget(GTK_WINDOW(dialog)))
        gtk_widget_grab_focus(install);
}

}  // namespace quorvel
