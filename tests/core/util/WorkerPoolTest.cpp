/*
 * Tests for WorkerPool. A pool runs at most its bound of threads at once, and further jobs wait in
 * a queue. A task cancelled while queued is skipped. Ending the pool cancels and joins running
 * work, drops queued work, runs postToFinish jobs and cancels the endOfCallingPool token.
 * makeCurrent sets the pool that runInBackground uses until that pool ends.
 */
#include <glibmm.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/Task.h"
#include "base/WorkerPool.h"
#include "support/WaitLimit.h"

using namespace quorvel;

namespace {

// Counts notifications across threads; wait gives up after the tests' wait limit.
class Signal {
  public:
    // Under the lock: a waiter may destroy the signal as soon as it sees the count.
    void notify() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Returns false if count notifications have not arrived within test::kWaitLimit.
    bool wait(int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::kWaitLimit, [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    int count_ = 0;
};

}  // namespace

// Three jobs block on release, which fills all threads. The fourth job can start only after one of
// them is let go.
TEST(WorkerPoolTest, AJobBeyondTheBoundWaitsForAFreeThread) {
    constexpr int kThreads = 3;
    WorkerPool pool(kThreads);
    Signal started;
    Signal release;
    Signal lastDone;
    std::atomic<bool> released = false;
    std::atomic<bool> lastStartedAfterRelease = false;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // The thread ids show how many distinct threads ran the jobs.
    auto record = [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    for (int i = 0; i < kThreads; ++i)
        pool.post([&] {
            record();
            started.notify();
            release.wait();
        });
    // All of them run side by side: none waits for another to end.
    ASSERT_TRUE(started.wait(kThreads));
    pool.post([&] {
        record();
        lastStartedAfterRelease = released.load();
        lastDone.notify();
    });
    // Set before release is notified, so a fourth job that reads true started after the release.
    released = true;
    release.notify();
    ASSERT_TRUE(lastDone.wait());
    EXPECT_TRUE(lastStartedAfterRelease);
    // Three ids for four jobs: the fourth reused a thread and no new one was made.
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(kThreads));
}

// The single thread is held by a blocking job, so the task stays queued while it is cancelled.
TEST(WorkerPoolTest, TaskCancelledWhileQueuedNeitherRunsNorDelivers) {
    WorkerPool pool(1);
    Signal release;
    Signal after;
    pool.post([&] { release.wait(); });
    std::atomic<bool> ran = false;
    bool delivered = false;
    auto task = runInBackground<int>(
        [&](const CancellationToken&) {
            ran = true;
            return 1;
        },
        [&](int) { delivered = true; }, {}, pool);
    task.cancel();
    // Queued after the task, so once it runs the queue has passed the task.
    pool.post([&] { after.notify(); });
    release.notify();
    ASSERT_TRUE(after.wait());
    // Handles pending main-loop events, so that a delivery would have shown up.
    auto context = Glib::MainContext::get_default();
    while (context->iteration(false)) {
    }
    EXPECT_FALSE(ran);
    EXPECT_FALSE(delivered);
}

// The first job runs until its token is cancelled. The second job is still queued when the pool
// ends, and the third is posted to finish.
TEST(WorkerPoolTest, EndingCancelsAndJoinsRunningWorkAndDropsQueuedWork) {
    CancellationToken runningToken;
    CancellationToken queuedToken;
    std::atomic<bool> runningEnded = false;
    std::atomic<bool> queuedRan = false;
    std::atomic<bool> mustFinishRan = false;
    auto heldByQueued = std::make_shared<int>(0);
    std::optional<CancellationToken> poolEnd;
    {
        WorkerPool pool(1);
        Signal started;
        pool.post(
            [&] {
                // Only a job on a pool thread gets a token here. The check at the end shows the
                // main thread gets none.
                poolEnd = WorkerPool::endOfCallingPool();
                Signal cancelled;
                runningToken.onCancel([&] { cancelled.notify(); });
                started.notify();
                // Only the pool's ending cancels runningToken, so this returns only during
                // destruction.
                cancelled.wait();
                runningEnded = true;
            },
            runningToken);
        pool.post([&, heldByQueued] { queuedRan = true; }, queuedToken);
        pool.postToFinish([&] { mustFinishRan = true; });
        ASSERT_TRUE(started.wait());
        EXPECT_FALSE(runningEnded);
        ASSERT_TRUE(poolEnd.has_value());
        EXPECT_FALSE(poolEnd->isCancelled());
    }
    // Set only after cancel, so the destructor both cancelled and joined the running job.
    EXPECT_TRUE(runningEnded);
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(queuedToken.isCancelled());
    // Back to one owner: the dropped job's captured copy was destroyed.
    EXPECT_EQ(heldByQueued.use_count(), 1);
    EXPECT_TRUE(mustFinishRan);
    EXPECT_TRUE(poolEnd->isCancelled());
    EXPECT_FALSE(WorkerPool::endOfCallingPool().has_value());
}

// WorkerPool::current is compared by address, before and after a pool that made itself current.
TEST(WorkerPoolTest, CurrentPoolIsTheLastMadeCurrentWhileItLives) {
    auto* before = &WorkerPool::current();
    {
        WorkerPool pool(1);
        pool.makeCurrent();
        EXPECT_EQ(&WorkerPool::current(), &pool);
        Signal ran;
        std::thread::id worker;
        auto task = runInBackground<int>(
            [&](const CancellationToken&) {
                worker = std::this_thread::get_id();
                ran.notify();
                return 0;
            },
            [](int) {});
        ASSERT_TRUE(ran.wait());
        Signal same;
        // The pool has one thread, so this job must run on the thread that ran the task.
        pool.post([&] {
            if (std::this_thread::get_id() == worker) same.notify();
        });
        EXPECT_TRUE(same.wait());
    }
    // Once the pool is gone, current is the pool from before.
    EXPECT_EQ(&WorkerPool::current(), before);
}
