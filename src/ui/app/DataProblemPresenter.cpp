/*
 * Turns DataProblemNotices into alerts over the active window and holds back the program's end
 * while unsaved changes would be lost. Both ways out, an explicit quit and the removal of the last
 * window, go through checkBeforeQuit, and when it reports an alert, through a confirmation
 * question. quitting_ records that the user agreed, so later window removals are not checked
 * again; asking_ keeps a second question from opening while one is up.
 */
#include "ui/app/DataProblemPresenter.h"

#include <adwaita.h>

#include "ui/app/ActiveWindow.h"
#include "ui/app/ConfirmationDialog.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

DataProblemPresenter::DataProblemPresenter(Glib::RefPtr<Gtk::Application> application,
                                           ModelContext& context,
                                           std::shared_ptr<UserDefaults> defaults,
                                           std::function<void()> reopen)
    : application_(std::move(application)),
      notices_(context, std::move(defaults)),
      reopen_(std::move(reopen)) {
    // Every save failure is shown; the alert's answer is ignored.
    failedConnection_ = notices_.signal_save_failed().connect([this](const AlertText& alert) {
        AlertPresenter::present(parent(), application_, alert, [](int) {});
    });
    windowRemovedConnection_ =
        application_->signal_window_removed().connect([this](Gtk::Window*) { lastWindowClosed(); });
}

DataProblemPresenter::~DataProblemPresenter() = default;

Gtk::Window* DataProblemPresenter::parent() const { return activeWindow(application_); }

void DataProblemPresenter::showSettingsNotice() {
    if (auto notice = notices_.takeSettingsNotice())
        AlertPresenter::present(parent(), application_, *notice, [](int) {});
}

void DataProblemPresenter::confirmQuit(std::function<void()> quit) {
    // The callback gets an alert only when changes would be lost; with none, quit runs at once.
    notices_.checkBeforeQuit([this, quit = std::move(quit)](std::optional<AlertText> alert) {
        if (!alert) {
            // Set before quit so windows removed while quitting skip the check in
            // lastWindowClosed.
            quitting_ = true;
            quit();
            return;
        }
        askBeforeLosingChanges(*alert, [this, quit](bool quitAnyway) {
            if (!quitAnyway) return;
            quitting_ = true;
            quit();
        });
    });
}

// Closing the last window ends the program; changes that could not be saved would go with it.
void DataProblemPresenter::lastWindowClosed() {
    // Nothing to do while quitting, while a question is already up, or while any window remains.
    if (quitting_ || asking_ || !application_->get_windows().empty()) return;
    // The program stays while the check waits for a lock, and while the user decides.
    application_->hold();
    notices_.checkBeforeQuit([this](std::optional<AlertText> alert) {
        // No unsaved changes: the hold is dropped and the program may end with no windows.
        if (!alert) return application_->release();
        askBeforeLosingChanges(*alert, [this](bool quitAnyway) {
            if (quitAnyway)
                quitting_ = true;
            else if (reopen_)
                reopen_();
            // Released after either answer, balancing the hold above.
            application_->release();
        });
    });
}

void DataProblemPresenter::askBeforeLosingChanges(const AlertText& alert,
                                                  std::function<void(bool)> done) {
    asking_ = true;
    // Return and Escape both keep the program running.
    const ConfirmationDialog::Question question{alert.message, alert.informativeText,
                                                alert.buttons.front(), "quit"};
    ConfirmationDialog::ask(parent(), application_, question,
                            [this, done = std::move(done)](bool quit) {
                                // Cleared before done runs, so a later last-window removal is
                                // checked again.
                                asking_ = false;
                                done(quit);
                            });
}

}  // namespace quorvel
