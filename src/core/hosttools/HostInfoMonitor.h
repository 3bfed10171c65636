#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/hosttools/HostInfo.h"
#include "core/hosttools/HostInfoRunner.h"

namespace quorvel {

// The live state of one host-status panel: one full pass, then a quick pass five seconds
// after each pass ends, until stopped. A failed full pass stops the refresh until retry();
// a failed quick pass is dropped and the old snapshot stays. Main thread only; the passes
// and the waits run on worker threads.
class HostInfoMonitor {
  public:
    // One pass on a worker thread (quick: no update check).
    using Pass = std::function<HostInfo(bool quick, const CancellationToken&)>;
    // Waits on a worker thread; throws CancelledError when the token is cancelled first.
    using Pause = std::function<void(const CancellationToken&)>;

    static constexpr std::chrono::seconds kRefreshInterval{5};

    explicit HostInfoMonitor(HostInfoRunner runner);
    HostInfoMonitor(Pass pass, Pause pause);
    ~HostInfoMonitor();
    HostInfoMonitor(const HostInfoMonitor&) = delete;
    HostInfoMonitor& operator=(const HostInfoMonitor&) = delete;

    // Starts the refresh unless it runs already.
    void start();
    // Ends the refresh at once; a running pass or wait is cut short.
    void stop();
    // Starts over with a full pass. What is shown stays until that pass ends.
    void retry();

    const std::optional<HostInfo>& info() const { return info_; }
    // Set by full passes only.
    const HostInfo::UpdateCheck& updates() const { return updates_; }
    // Why the last full pass failed.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    std::int64_t attempt() const { return attempt_; }
    bool running() const { return task_.isActive(); }

    sigc::signal<void()>& signal_changed() { return changed_; }

    // Sleeps kRefreshInterval on the clock that counts through suspend.
    static void sleepInterval(const CancellationToken& token);

  private:
    void fullPass();
    void nextQuickPass();
    void fullPassDone(HostInfo result);
    void fullPassFailed(std::exception_ptr error);
    void quickPassDone(HostInfo result);

    Pass pass_;
    Pause pause_;
    std::optional<HostInfo> info_;
    HostInfo::UpdateCheck updates_;
    std::optional<std::string> errorMessage_;
    std::int64_t attempt_ = 0;
    Task task_;
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
