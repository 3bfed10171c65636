/*
 * Shows a core alert as a modal libadwaita message dialog whose response ids are the decimal
 * button indices, and reports the chosen index through the completion. A heap PendingAnswer
 * carries the completion and the optional check box into the response handler. The handler's
 * destroy notify deletes it when the handler goes with the dialog.
 */
#include "ui/common/AlertPresenter.h"

#include <adwaita.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ui/common/AccessibleName.h"

namespace quorvel {

namespace {

struct PendingAnswer {
    AlertCompletion done;
    GtkCheckButton* check = nullptr;
    std::shared_ptr<bool> checked;
};

void answered(AdwMessageDialog* dialog, const char* response, gpointer data) {
    AlertPresenter::returnFocus(GTK_WINDOW(dialog));
    auto* pending = static_cast<PendingAnswer*>(data);
    // A second response after the first finds done empty and reports nothing.
    if (!pending->done) return;
    // The check box's state is stored before done runs, so done can read it.
    if (pending->check && pending->checked)
        *pending->checked = gtk_check_button_get_active(pending->check);
    // The completion is moved out and cleared before the call, so a response raised from inside
    // done also finds it empty.
    auto done = std::move(pending->done);
    pending->done = nullptr;
    done(std::atoi(response));
}

void forget(gpointer data, GClosure*) {
    // Runs when the handler is disconnected; taking ownership here deletes the pending answer.
    std::unique_ptr<PendingAnswer> owned(static_cast<PendingAnswer*>(data));
}

}  // namespace

void AlertPresenter::returnFocus(GtkWindow* alert) {
    if (GtkWindow* parent = gtk_window_get_transient_for(alert))
        gtk_widget_activate_action(GTK_WIDGET(parent), "win.focus-terminal", nullptr);
}

void AlertPresenter::present(Gtk::Window* parent, const Glib::RefPtr<Gtk::Application>& application,
                             const AlertText& alert, AlertCompletion done,
                             AlertDefault defaultButton) {
    GtkWidget* widget = adw_message_dialog_new(
        parent ? parent->gobj() : nullptr, alert.message.c_str(), alert.informativeText.c_str());
    auto* dialog = ADW_MESSAGE_DIALOG(widget);
    // Adding from the last index down puts Cancel first in the dialog's row and the action last,
    // while each id stays its index: buttons Delete and Cancel get ids 0 and 1.
    for (std::size_t index = alert.buttons.size(); index-- > 0;)
        adw_message_dialog_add_response(dialog, std::to_string(index).c_str(),
                                        alert.buttons[index].c_str());
    if (!alert.buttons.empty()) {
        const auto last = std::to_string(alert.buttons.size() - 1);
        adw_message_dialog_set_default_response(
            dialog, defaultButton == AlertDefault::last ? last.c_str() : "0");
        if (defaultButton == AlertDefault::suggested ||
            (defaultButton == AlertDefault::first && alert.firstSuggested))
            adw_message_dialog_set_response_appearance(dialog, "0", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_close_response(dialog, last.c_str());
    }
    nameMessageDialog(widget, alert.message);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    if (application) gtk_window_set_application(GTK_WINDOW(widget), application->gobj());
    // The closure owns the completion and frees it with the dialog.
    auto pending =
        std::make_unique<PendingAnswer>(PendingAnswer{std::move(done), nullptr, nullptr});
    if (!alert.checkLabel.empty()) {
        GtkWidget* check = gtk_check_button_new_with_label(alert.checkLabel.c_str());
        adw_message_dialog_set_extra_child(dialog, check);
        pending->check = GTK_CHECK_BUTTON(check);
        pending->checked = alert.checked;
    }
    g_signal_connect_data(widget, "response", G_CALLBACK(answered), pending.release(), forget,
                          static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quorvel
