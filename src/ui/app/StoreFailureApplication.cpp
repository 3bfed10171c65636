#include "ui/app/StoreFailureApplication.h"

#include <adwaita.h>

#include <cstdlib>
#include <utility>

#include "platform/RunningInstance.h"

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
    if (!window_) {
        window_ = StoreFailureWindow::create(failure_);
        application_->add_window(*window_);
    }
    window_->present();
}

}  // namespace quorvel
