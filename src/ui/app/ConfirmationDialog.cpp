/*
 * Builds a libadwaita message dialog with a Cancel response and one destructive action, and
 * reports the choice through a callback. The callback and the action's response id live in a heap
 * Pending record handed to the dialog's "response" connection, whose destroy notifier frees it.
 * onResponse empties the callback before calling it, so it runs at most once per dialog.
 */
#include "ui/app/ConfirmationDialog.h"

#include <adwaita.h>

#include <memory>

#include "base/Translation.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

namespace {

// Cancel's response id, also used as the default and close response, so Return, Escape and closing
// the dialog all answer false.
constexpr const char* kCancel = "cancel";

struct Pending {
    std::string action;
    std::function<void(bool)> answered;
};

// The response's id is its label in lower case ("quit", "close").
std::string responseID(const std::string& label) {
    std::string id = label;
    // g_ascii_tolower changes only ASCII letters: "Close Tab" becomes "close tab".
    for (auto& c : id) c = static_cast<char>(g_ascii_tolower(c));
    return id;
}

void onResponse(AdwMessageDialog* dialog, const char* response, gpointer data) {
    AlertPresenter::returnFocus(GTK_WINDOW(dialog));
    auto* pending = static_cast<Pending*>(data);
    // Moving the callback out and nulling it before the call means a second or re-entrant response
    // finds it empty and returns.
    if (!pending->answered) return;
    auto answered = std::move(pending->answered);
    pending->answered = nullptr;
    // True only when the response id equals the action's; "cancel" or any other id gives false.
    answered(pending->action == response);
}

// Destroy notifier of the connection: takes back ownership of Pending and deletes it when the
// connection is dropped with the dialog.
void forget(gpointer data, GClosure*) {
    std::unique_ptr<Pending> owned(static_cast<Pending*>(data));
}

}  // namespace

void ConfirmationDialog::ask(Gtk::Window* parent, const std::string& heading,
                             const std::string& body, const std::string& actionLabel,
                             std::function<void(bool)> answered) {
    ask(parent, nullptr, Question{heading, body, actionLabel}, std::move(answered));
}

void ConfirmationDialog::ask(Gtk::Window* parent, const Glib::RefPtr<Gtk::Application>& application,
                             const Question& question, std::function<void(bool)> answered) {
    GtkWidget* widget = adw_message_dialog_new(parent ? parent->gobj() : nullptr,
                                               question.heading.c_str(), question.body.c_str());
    auto* dialog = ADW_MESSAGE_DIALOG(widget);
    // A set actionID wins over the label-derived id.
    const auto action =
        question.actionID.empty() ? responseID(question.actionLabel) : question.actionID;
    adw_message_dialog_add_responses(dialog, kCancel, _("Cancel"), action.c_str(),
                                     question.actionLabel.c_str(), nullptr);
    adw_message_dialog_set_response_appearance(dialog, action.c_str(), ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(dialog, kCancel);
    adw_message_dialog_set_close_response(dialog, kCancel);
    nameMessageDialog(widget, question.heading);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    // A question about a window that is gone has nobody to answer it.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
    if (application) gtk_window_set_application(GTK_WINDOW(widget), application->gobj());
    // Ownership passes to the signal connection through release; forget frees it.
    auto pending = std::make_unique<Pending>(Pending{action, std::move(answered)});
    g_signal_connect_data(widget, "response", G_CALLBACK(onResponse), pending.release(), forget,
                          static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quorvel
