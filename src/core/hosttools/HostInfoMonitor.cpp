/*
 * Runs host status passes over and over on worker threads and keeps the newest result for the main
 * thread. Every pass and every wait runs in the one task_, so cancelling it ends the cycle. A full
 * pass sets the snapshot and the update count and clears the error, then chains quick passes, each
 * started after a pause; a quick pass schedules the next whether it succeeds or fails. changed_
 * fires after each change of state.
 */
#include "core/hosttools/HostInfoMonitor.h"

#include <memory>
#include <utility>

#include "base/Translation.h"
#include "platform/ContinuousSleep.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

// Wraps the runner into a Pass and uses sleepInterval as the Pause.
HostInfoMonitor::HostInfoMonitor(HostInfoRunner runner)
    : HostInfoMonitor(
          [runner = std::move(runner)](bool quick, const CancellationToken& token) {
              return runner.run(quick, token);
          },
          sleepInterval) {}

HostInfoMonitor::HostInfoMonitor(Pass pass, Pause pause)
    : pass_(std::move(pass)), pause_(std::move(pause)) {}

HostInfoMonitor::~HostInfoMonitor() { stop(); }

void HostInfoMonitor::sleepInterval(const CancellationToken& token) {
    // Shared with the cancel callback, which may run on another thread while this one waits.
    auto sleep = std::make_shared<ContinuousSleep>();
    // Registered before sleeping so that a cancel during the sleep wakes it early. It is removed
    // afterwards, so no later cancel reaches the callback.
    const auto id = token.onCancel([sleep] { sleep->wake(); });
    const bool elapsed = sleep->sleepFor(kRefreshInterval);
    token.removeOnCancel(id);
    // Throwing ends the job through its failure path, so no pass runs after a cancelled wait.
    if (!elapsed || token.isCancelled()) throw CancelledError();
}

void HostInfoMonitor::start() {
    // Does nothing while a pass or a wait is active.
    if (!running()) fullPass();
}

void HostInfoMonitor::stop() { task_.cancel(); }

void HostInfoMonitor::retry() {
    ++attempt_;
    // The running pass or wait is cancelled before the full pass takes its place in task_.
    task_.cancel();
    fullPass();
    changed_.emit();
}

void HostInfoMonitor::fullPass() {
    task_ = runInBackground<HostInfo>(
        [pass = pass_](const CancellationToken& token) { return pass(false, token); },
        [this](HostInfo result) { fullPassDone(std::move(result)); },
        [this](std::exception_ptr error) { fullPassFailed(error); });
}

// The wait and the pass after it run as one job, so that passes never overlap.
void HostInfoMonitor::nextQuickPass() {
    // A failed pause or quick pass only schedules the next one; info_ is left as it was.
    task_ = runInBackground<HostInfo>(
        [pass = pass_, pause = pause_](const CancellationToken& token) {
            pause(token);
            return pass(true, token);
        },
        [this](HostInfo result) { quickPassDone(std::move(result)); },
        [this](std::exception_ptr) { nextQuickPass(); });
}

void HostInfoMonitor::fullPassDone(HostInfo result) {
    // Taken from full passes only, because quick passes make no update check.
    updates_ = result.updates;
    info_ = std::move(result);
    errorMessage_.reset();
    nextQuickPass();
    changed_.emit();
}

void HostInfoMonitor::fullPassFailed(std::exception_ptr error) {
    task_.release();
    // A failure ends the cycle here: no quick pass is scheduled. A cancelled pass sets no message
    // and emits nothing.
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return;
    } catch (const std::exception& failure) {
        errorMessage_ = failure.what();
    } catch (...) {
        errorMessage_ = _("The host status could not be read.");
    }
    changed_.emit();
}

void HostInfoMonitor::quickPassDone(HostInfo result) {
    // A quick pass that could not read the OS name keeps the one on screen.
    if (!result.osName && info_) result.osName = info_->osName;
    info_ = std::move(result);
    // Each quick pass schedules the next.
    nextQuickPass();
    changed_.emit();
}

}  // namespace quorvel
