#include <glibmm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/hosttools/HostInfoMonitor.h"
#include "core/ssh/ListingError.h"
#include "support/MainLoopUntil.h"
#include "support/ThreadState.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

template <class Pred>
bool runUntil(Pred pred) {
    return test::runMainLoopUntil(pred);
}

// Runs what the main loop has ready, without waiting for more.
void drain() {
    auto context = Glib::MainContext::get_default();
    while (context->iteration(false)) {
    }
}

// Stands in for the host: every wait and every pass blocks until the test lets one through,
// and each pass answers the next scripted result. Cancellation ends a blocked call. Shared
// with the worker threads, which may still be leaving a cancelled call after the test.
class ScriptedHost : public std::enable_shared_from_this<ScriptedHost> {
  public:
    using Answer = std::function<HostInfo()>;

    void answerNext(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
        changed_.notify_all();
    }
    void endPause() {
        std::lock_guard lock(mutex_);
        ++pausePermits_;
        changed_.notify_all();
    }
    int passes() {
        std::lock_guard lock(mutex_);
        return passes_;
    }
    std::vector<bool> quickFlags() {
        std::lock_guard lock(mutex_);
        return quickFlags_;
    }
    int pausing() {
        std::lock_guard lock(mutex_);
        return pausing_;
    }

    HostInfoMonitor::Pass pass() {
        return [self = shared_from_this(), this](bool quick, const CancellationToken& token) {
            Answer answer;
            {
                std::unique_lock lock(mutex_);
                ++passes_;
                quickFlags_.push_back(quick);
                waitFor(lock, token, [this] { return !answers_.empty(); });
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
            return answer();
        };
    }
    HostInfoMonitor::Pause pause() {
        return [self = shared_from_this(), this](const CancellationToken& token) {
            std::unique_lock lock(mutex_);
            ++pausing_;
            struct Leave {
                int& count;
                ~Leave() { --count; }
            } leave{pausing_};
            waitFor(lock, token, [this] { return pausePermits_ > 0; });
            --pausePermits_;
        };
    }

  private:
    // Polls the token: cancellation comes from another thread without notice.
    template <class Ready>
    void waitFor(std::unique_lock<std::mutex>& lock, const CancellationToken& token, Ready ready) {
        while (!ready()) {
            if (token.isCancelled()) throw CancelledError();
            changed_.wait_for(lock, 10ms);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Answer> answers_;
    int pausePermits_ = 0;
    int passes_ = 0;
    int pausing_ = 0;
    std::vector<bool> quickFlags_;
};

// Waits until no job holds the host beyond its idle owners (the test, the monitor) and what
// the jobs delivered has run: each job posts its delivery before it lets go of the host, so
// nothing more happens until the test acts.
bool quiet(const std::shared_ptr<ScriptedHost>& host, long idleOwners) {
    return runUntil([&] {
        if (host.use_count() != idleOwners) return false;
        drain();
        return host.use_count() == idleOwners;
    });
}

HostInfo snapshot(std::optional<std::string> os, double cpu,
                  HostInfo::UpdateCheck updates = HostInfo::UpdateCheck::notChecked()) {
    HostInfo info;
    info.osName = std::move(os);
    info.cpuBusyPercent = cpu;
    info.updates = updates;
    return info;
}

HostInfo failing(const std::string& message) { throw ListingError(message); }

}  // namespace

TEST(HostInfoMonitorTest, FullPassThenQuickPassesKeepTheUpdatesAndTheOSName) {
    auto shared = std::make_shared<ScriptedHost>();
    auto& host = *shared;
    HostInfoMonitor monitor(host.pass(), host.pause());
    const long idle = shared.use_count();
    int changes = 0;
    monitor.signal_changed().connect([&] { ++changes; });
    monitor.start();
    EXPECT_FALSE(monitor.info());

    host.answerNext([] { return snapshot("Debian 12", 10, HostInfo::UpdateCheck::counted(3)); });
    ASSERT_TRUE(runUntil([&] { return monitor.info().has_value(); }));
    EXPECT_EQ(monitor.updates(), HostInfo::UpdateCheck::counted(3));
    ASSERT_TRUE(runUntil([&] { return host.pausing() == 1; }));
    EXPECT_EQ(host.passes(), 1);

    // A quick pass has no update check and may miss the OS line.
    host.answerNext([] { return snapshot(std::nullopt, 20); });
    host.endPause();
    ASSERT_TRUE(runUntil([&] { return monitor.info()->cpuBusyPercent == 20.0; }));
    EXPECT_EQ(monitor.info()->osName, "Debian 12");
    EXPECT_EQ(monitor.updates(), HostInfo::UpdateCheck::counted(3));

    // A failed quick pass leaves what is shown, says nothing, and the refresh goes on.
    host.answerNext([] { return failing("Connection closed"); });
    host.endPause();
    // The next wait starts from the failure's handler, so the failure has been handled then.
    ASSERT_TRUE(runUntil([&] { return host.passes() == 3 && host.pausing() == 1; }));
    EXPECT_EQ(monitor.info()->cpuBusyPercent, 20.0);
    EXPECT_FALSE(monitor.errorMessage());

    host.answerNext([] { return snapshot("Debian 13", 30); });
    host.endPause();
    ASSERT_TRUE(runUntil([&] { return monitor.info()->cpuBusyPercent == 30.0; }));
    EXPECT_EQ(monitor.info()->osName, "Debian 13");
    EXPECT_EQ(host.quickFlags(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(changes, 3);

    // Stopping during the wait ends it at once, and nothing more runs.
    ASSERT_TRUE(runUntil([&] { return host.pausing() == 1; }));
    monitor.stop();
    ASSERT_TRUE(runUntil([&] { return host.pausing() == 0; }));
    ASSERT_TRUE(quiet(shared, idle));
    EXPECT_EQ(host.passes(), 4);
}

TEST(HostInfoMonitorTest, FailedFullPassWaitsForRetryAndKeepsItsMessageMeanwhile) {
    auto shared = std::make_shared<ScriptedHost>();
    auto& host = *shared;
    HostInfoMonitor monitor(host.pass(), host.pause());
    const long idle = shared.use_count();
    monitor.start();
    host.answerNext([] { return failing("ssh: connect to host db1 port 22: Connection refused"); });
    ASSERT_TRUE(runUntil([&] { return monitor.errorMessage().has_value(); }));
    EXPECT_EQ(*monitor.errorMessage(), "ssh: connect to host db1 port 22: Connection refused");
    EXPECT_FALSE(monitor.info());
    ASSERT_TRUE(quiet(shared, idle));
    EXPECT_EQ(host.passes(), 1);
    EXPECT_EQ(host.pausing(), 0);
    // Starting again (the panel shown again) is not a retry.
    monitor.start();
    ASSERT_TRUE(runUntil([&] { return host.passes() == 2; }));

    host.answerNext([] { return failing("still down"); });
    ASSERT_TRUE(runUntil([&] { return monitor.errorMessage() == "still down"; }));
    monitor.retry();
    EXPECT_EQ(monitor.attempt(), 1);
    ASSERT_TRUE(runUntil([&] { return host.passes() == 3; }));
    EXPECT_EQ(monitor.errorMessage(), "still down");

    host.answerNext([] { return snapshot("Debian 12", 5, HostInfo::UpdateCheck::counted(0)); });
    ASSERT_TRUE(runUntil([&] { return monitor.info().has_value(); }));
    EXPECT_FALSE(monitor.errorMessage());
    EXPECT_EQ(monitor.updates(), HostInfo::UpdateCheck::counted(0));
    EXPECT_EQ(host.quickFlags(), (std::vector<bool>{false, false, false}));
}

TEST(HostInfoMonitorTest, PassCutShortByStopOrRetryChangesNothing) {
    auto shared = std::make_shared<ScriptedHost>();
    auto& host = *shared;
    {
        HostInfoMonitor monitor(host.pass(), host.pause());
        int changes = 0;
        monitor.signal_changed().connect([&] { ++changes; });
        monitor.start();
        ASSERT_TRUE(runUntil([&] { return host.passes() == 1; }));
        monitor.retry();
        ASSERT_TRUE(runUntil([&] { return host.passes() == 2; }));
        EXPECT_EQ(changes, 1);  // the retry itself
        // The panel goes away while its pass runs.
    }
    host.answerNext([] { return snapshot("late", 1); });
    ASSERT_TRUE(quiet(shared, 1));
    EXPECT_EQ(host.passes(), 2);
}

TEST(HostInfoMonitorTest, RefreshWaitEndsAtOnceWhenCancelled) {
    CancellationToken token;
    std::jthread canceller([token, waiter = test::currentThreadId()] {
        EXPECT_TRUE(test::waitUntilPolling(waiter));
        token.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(HostInfoMonitor::sleepInterval(token), CancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, HostInfoMonitor::kRefreshInterval);
}
