/*
 * Tests for runInBackground and CancellationToken. runInBackground runs the work on a worker
 * thread and hands its result, or its exception, to callbacks on the main thread. So each test
 * turns the GLib main loop until the callback has run. Cancelling or destroying the returned Task
 * stops that delivery. CancellationToken callbacks run once on cancel, and a callback added after
 * cancel runs at once.
 */
#include <glibmm.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/Task.h"
#include "support/MainLoopUntil.h"

using namespace quorvel;

namespace {

// Returns what test::runMainLoopUntil returns, which the ASSERTs below check.
template <class Pred>
bool runUntil(Pred pred) {
    return test::runMainLoopUntil(pred);
}

}  // namespace

TEST(TaskTest, DeliversResultOnMainThread) {
    std::optional<int> result;
    auto mainThread = std::this_thread::get_id();
    std::thread::id workerThread;
    // The work records its thread id. The result callback checks that it runs on the thread that
    // started the task.
    auto task = runInBackground<int>(
        [&](const CancellationToken&) {
            workerThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            result = value;
        });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workerThread, mainThread);
}

TEST(TaskTest, CancelledOrDroppedTaskDeliversNothing) {
    std::atomic<bool> release = false;
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    bool delivered = false;
    // Each worker lets go of its copy once it has posted its delivery.
    auto held = std::make_shared<int>(0);
    // The work spins until release is set, so both tasks are still running when one is dropped and
    // the other cancelled.
    std::optional<Task> dropped = runInBackground<int>(
        [&, held](const CancellationToken&) {
            ++started;
            while (!release) std::this_thread::yield();
            ++finished;
            return 1;
        },
        [&](int) { delivered = true; });
    auto cancelled = runInBackground<int>(
        [&, held](const CancellationToken& token) {
            ++started;
            while (!release) std::this_thread::yield();
            ++finished;
            // Whatever this returns, nothing may be delivered after cancel.
            return token.isCancelled() ? 2 : 3;
        },
        [&](int) { delivered = true; });
    // Both while their work runs (work cancelled before it starts does not run at all).
    ASSERT_TRUE(runUntil([&] { return started == 2; }));
    // Destroying the Task, rather than cancelling it, must also suppress delivery.
    dropped.reset();
    cancelled.cancel();
    release = true;
    ASSERT_TRUE(runUntil([&] { return finished == 2 && held.use_count() == 1; }));
    // Handles every pending main-loop event, so that a delivery posted by a worker would have run
    // before the check below.
    auto context = Glib::MainContext::get_default();
    while (context->iteration(false)) {
    }
    EXPECT_FALSE(delivered);
}

TEST(TaskTest, ExceptionsReachErrorHandler) {
    std::string message;
    auto task = runInBackground<int>(
        [](const CancellationToken&) -> int { throw std::runtime_error("boom"); },
        [](int) { FAIL(); },
        [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            }
        });
    ASSERT_TRUE(runUntil([&] { return !message.empty(); }));
    EXPECT_EQ(message, "boom");
}

// The removed callback would add 100, so a count of 1 shows that it never ran and that the second
// cancel did nothing.
TEST(CancellationTokenTest, CallbacksRunOnceAndLateRegistrationRunsAtOnce) {
    CancellationToken token;
    int calls = 0;
    auto removed = token.onCancel([&] { calls += 100; });
    token.onCancel([&] { ++calls; });
    token.removeOnCancel(removed);
    token.cancel();
    token.cancel();
    EXPECT_EQ(calls, 1);
    // Registering after cancel runs the callback at once, which raises the count to 2.
    token.onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}
