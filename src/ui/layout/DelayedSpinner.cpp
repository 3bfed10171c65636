/*
 * Keeps its spinner hidden until a timeout of delay_ has run while working, and hides it at once
 * when work ends.
 */
#include "ui/layout/DelayedSpinner.h"

#include <glibmm/main.h>

namespace quorvel {

DelayedSpinner::DelayedSpinner(std::chrono::milliseconds delay) : delay_(delay) {
    set_visible(false);
}

void DelayedSpinner::setWorking(bool working) {
    // A repeated state is ignored, so a repeated true does not restart the delay.
    if (working == working_) return;
    working_ = working;
    // Cancels any pending timer, so work that ends before the delay never shows the spinner.
    pending_.disconnect();
    if (working) {
        pending_ = Glib::signal_timeout().connect(
            [this] {
                set_visible(true);
                setActive(true);
                // Returning false makes the timeout fire once.
                return false;
            },
            static_cast<unsigned>(delay_.count()));
        return;
    }
    set_visible(false);
    setActive(false);
}

}  // namespace quorvel
