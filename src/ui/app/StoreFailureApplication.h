#pragma once

#include <gtkmm/application.h>

#include <memory>

#include "core/app/StoreOpenFailure.h"
#include "ui/app/StoreFailureWindow.h"

namespace quorvel {

// The program when its store won't open: one window with the reason and Quit, shown instead
// of the first window, needing nothing of the store. A second launch meanwhile shows it
// again. Without a display it shows nothing. Main thread only.
class StoreFailureApplication {
  public:
    explicit StoreFailureApplication(StoreOpenFailure failure);
    StoreFailureApplication(const StoreFailureApplication&) = delete;
    StoreFailureApplication& operator=(const StoreFailureApplication&) = delete;

    // EXIT_FAILURE, once the window is closed (at once without a display).
    int run(int argc, char** argv);

  private:
    void present();

    StoreOpenFailure failure_;
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<StoreFailureWindow> window_;
};

}  // namespace quorvel
