#include "ui/app/DataProblemPresenter.h"

#include <adwaita.h>

#include "ui/app/AlertPresenter.h"

namespace quorvel {

namespace {

constexpr const char* kQuitResponse = "quit";
constexpr const char* kCancelResponse = "cancel";

void answered(AdwMessageDialog*, const char* response, gpointer data) {
    auto* done = static_cast<std::function<void(bool)>*>(data);
    if (*done) std::exchange(*done, nullptr)(g_strcmp0(response, kQuitResponse) == 0);
}

void forget(gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); }

}  // namespace

DataProblemPresenter::DataProblemPresenter(Glib::RefPtr<Gtk::Application> application,
                                           ModelContext& context,
                                           std::shared_ptr<UserDefaults> defaults,
                                           std::function<void()> reopen)
    : application_(std::move(application)),
      notices_(context, std::move(defaults)),
      reopen_(std::move(reopen)) {
    failedConnection_ = notices_.signal_save_failed().connect([this](const AlertText& alert) {
        AlertPresenter::present(parent(), application_, alert, [](int) {});
    });
    windowRemovedConnection_ =
        application_->signal_window_removed().connect([this](Gtk::Window*) { lastWindowClosed(); });
}

DataProblemPresenter::~DataProblemPresenter() {
    failedConnection_.disconnect();
    windowRemovedConnection_.disconnect();
}

Gtk::Window* DataProblemPresenter::parent() const { return application_->get_active_window(); }

void DataProblemPresenter::showSettingsNotice() {
    if (auto notice = notices_.takeSettingsNotice())
        AlertPresenter::present(parent(), application_, *notice, [](int) {});
}

void DataProblemPresenter::confirmQuit(std::function<void()> quit) {
    auto alert = notices_.unsavedChangesAtQuit();
    if (!alert) {
        quitting_ = true;
        quit();
        return;
    }
    askBeforeLosingChanges(*alert, [this, quit = std::move(quit)](bool quitAnyway) {
        if (!quitAnyway) return;
        quitting_ = true;
        quit();
    });
}

// Closing the last window ends the program; changes that could not be saved would go with it.
void DataProblemPresenter::lastWindowClosed() {
    if (quitting_ || asking_ || !application_->get_windows().empty()) return;
    auto alert = notices_.unsavedChangesAtQuit();
    if (!alert) return;
    application_->hold();
    askBeforeLosingChanges(*alert, [this](bool quitAnyway) {
        if (quitAnyway)
            quitting_ = true;
        else if (reopen_)
            reopen_();
        application_->release();
    });
}

void DataProblemPresenter::askBeforeLosingChanges(const AlertText& alert,
                                                  std::function<void(bool)> done) {
    asking_ = true;
    auto* parentWindow = parent();
    GtkWidget* widget =
        adw_message_dialog_new(parentWindow ? parentWindow->gobj() : nullptr, alert.message.c_str(),
                               alert.informativeText.c_str());
    auto* dialog = ADW_MESSAGE_DIALOG(widget);
    adw_message_dialog_add_responses(dialog, kCancelResponse, alert.buttons.back().c_str(),
                                     kQuitResponse, alert.buttons.front().c_str(), nullptr);
    adw_message_dialog_set_response_appearance(dialog, kQuitResponse, ADW_RESPONSE_DESTRUCTIVE);
    // Losing data is never the default: Return and Escape both keep the program running.
    adw_message_dialog_set_default_response(dialog, kCancelResponse);
    adw_message_dialog_set_close_response(dialog, kCancelResponse);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    gtk_window_set_application(GTK_WINDOW(widget), application_->gobj());
    auto* pending = new std::function<void(bool)>([this, done = std::move(done)](bool quit) {
        asking_ = false;
        done(quit);
    });
    g_signal_connect_data(widget, "response", G_CALLBACK(answered), pending, forget,
                          static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quorvel
