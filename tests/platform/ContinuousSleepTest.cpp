/*
 * Tests ContinuousSleep: sleepFor returns true when the full time passes, even for zero, and false
 * when wake cuts it short. A wake that comes before the sleep also ends it at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ContinuousSleep.h"
#include "support/ThreadState.h"

using namespace quorvel;
using namespace std::chrono_literals;

TEST(ContinuousSleepTest, RunsOutOrIsCutShort) {
    ContinuousSleep runsOut;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(runsOut.sleepFor(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);

    ContinuousSleep zero;
    EXPECT_TRUE(zero.sleepFor(0ms)) << "a zero time limit is over at once, not never";

    ContinuousSleep woken;
    const auto sleeper = test::currentThreadId();
    // Waits until the sleeping thread is polling, so the wake arrives during the sleep.
    std::thread waker([&] {
        EXPECT_TRUE(test::waitUntilPolling(sleeper));
        woken.wake();
    });
    EXPECT_FALSE(woken.sleepFor(60s));
    waker.join();

    // The wake comes first, so the sleep returns false without waiting.
    ContinuousSleep wokenFirst;
    wokenFirst.wake();
    EXPECT_FALSE(wokenFirst.sleepFor(60s));
}
