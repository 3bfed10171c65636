#pragma once

#include <sigc++/sigc++.h>

namespace Gtk {
class Window;
}

namespace quorvel {

// The update layer. On Linux the package manager brings updates, so a check only says so;
// the relaunch announcement exists for the quit question but nothing here emits it.
class UpdaterController {
  public:
    void startUpdater() { started_ = true; }
    bool started() const { return started_; }
    void checkForUpdates(Gtk::Window* parent);
    sigc::signal<void()>& signal_will_relaunch() { return willRelaunch_; }

  private:
    bool started_ = false;
    sigc::signal<void()> willRelaunch_;
};

}  // namespace quorvel
