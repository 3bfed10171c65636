#pragma once

#include <sigc++/sigc++.h>

namespace quorvel {

// The update layer. On Linux the package manager brings updates, so there is nothing to
// check; the relaunch announcement exists for the quit question but nothing here emits it.
class UpdaterController {
  public:
    void startUpdater() { started_ = true; }
    bool started() const { return started_; }
    sigc::signal<void()>& signal_will_relaunch() { return willRelaunch_; }

  private:
    bool started_ = false;
    sigc::signal<void()> willRelaunch_;
};

}  // namespace quorvel
