/*
 * Polls an ssh connection master through its control socket until it answers, pausing after each
 * failed check, up to maxChecks failures. With no socket it just waits noSocketWait. In either
 * case finish clears running_ and calls onReady.
 */
#include "core/files/ConnectionProbe.h"

#include <glibmm/main.h>

#include "core/ssh/ConnectionSharing.h"

namespace quorvel {

ConnectionProbe::ConnectionProbe(std::optional<std::string> socketPath, std::string destination,
                                 std::function<void()> onReady, Timing timing)
    : socketPath_(std::move(socketPath)),
      destination_(std::move(destination)),
      onReady_(std::move(onReady)),
      timing_(timing) {
    if (!socketPath_) {
        timer_ = Glib::signal_timeout().connect(
            [this] {
                finish();
                return false;
            },
            static_cast<unsigned>(timing_.noSocketWait.count()));
        return;
    }
    check();
}

ConnectionProbe::~ConnectionProbe() = default;

void ConnectionProbe::check() {
    check_ = ConnectionSharing::isMuxMasterAliveAsync(*socketPath_, destination_,
                                                      [this](bool alive) { checked(alive); });
}

void ConnectionProbe::checked(bool alive) {
    check_.release();
    if (alive) return finish();
    timer_ = Glib::signal_timeout().connect(
        [this] {
            // failures_ counts failed checks, so with the defaults the 120th failure finishes
            // instead of checking again, about two minutes of 1000 ms pauses after a master that
            // never answers.
            if (++failures_ >= timing_.maxChecks)
                finish();
            else
                check();
            return false;
        },
        static_cast<unsigned>(timing_.pauseAfterFailure.count()));
}

void ConnectionProbe::finish() {
    running_ = false;
    // The callback may destroy this probe; nothing here runs after it.
    auto ready = std::move(onReady_);
    if (ready) ready();
}

}  // namespace quorvel
