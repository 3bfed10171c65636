#include "ui/app/StoreFailureApplication.h"

#include <adwaita.h>

#include <cstdlib>
#include <utility>

#include "base/Translation.h"
#include "platform/RunningInstance.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

StoreFailureApplication::StoreFailureApplication(StoreOpenFailure failure)
    : failure_(std::move(failure)) {}

int StoreFailureApplication::run(int argc, char** argv) {
    if (!gtk_init_check()) return EXIT_FAILURE;
    // The same class (WM_CLASS) as the program's own windows, whichever file started it.
    g_set_prgname("quorvel");
    // Under the program's name, so that a second launch finds this alert rather than make
    // another; links on the command line are taken and dropped.
    application_ = Gtk::Application::create(
        RunningInstance::kApplicationID,
        Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::HANDLES_COMMAND_LINE);
    application_->signal_startup().connect([] { adw_init(); });
    application_->signal_command_line().connect(
        [this](const Glib::RefPtr<Gio::ApplicationCommandLine>&) {
            present();
            return EXIT_FAILURE;
        },
        false);
    const int status = application_->run(argc, argv);
    return status == EXIT_SUCCESS ? EXIT_FAILURE : status;
}

void StoreFailureApplication::present() {
    if (const auto windows = application_->get_windows(); !windows.empty()) {
        windows.front()->present();
        return;
    }
    AlertPresenter::present(nullptr, application_,
                            AlertText{failure_.heading, failure_.body, {_("Quit")}}, [](int) {});
    // Named like the program in the desktop's window list.
    if (const auto windows = application_->get_windows(); !windows.empty())
        windows.front()->set_title(_("Quorvel"));
}

}  // namespace quorvel
