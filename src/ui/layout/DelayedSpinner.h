#pragma once

#include <chrono>

#include "base/ScopedConnection.h"
#include "ui/layout/ShownSpinner.h"

namespace quorvel {

// A spinner for waits that are mostly short: it comes on screen only once the work has
// lasted a moment, so a quick wait neither flashes it nor pays for its animation and for
// the layouts that showing and hiding it cause.
class DelayedSpinner : public ShownSpinner {
  public:
    explicit DelayedSpinner(std::chrono::milliseconds delay);

    // Work began or ended; the spinner shows once working has held for the delay, and goes
    // at once when it ends.
    void setWorking(bool working);
    bool working() const { return working_; }

  private:
    std::chrono::milliseconds delay_;
    bool working_ = false;
    ScopedConnection pending_;
};

}  // namespace quorvel
