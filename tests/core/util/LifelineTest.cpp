#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/Lifeline.h"

using namespace quorvel;

namespace {

// A callback kept past its owner (as a task's answer or an idle keeps it) does nothing then,
// and its watch says the owner is gone.
TEST(Lifeline, AGuardedCallbackActsOnlyWhileItsOwnerLives) {
    std::vector<int> seen;
    std::function<void(int)> callback;
    Lifeline::Watch watch;
    EXPECT_FALSE(watch.alive());
    {
        Lifeline owner;
        callback = owner.guard([&seen](int value) { seen.push_back(value); });
        watch = owner.watch();
        callback(1);
        EXPECT_TRUE(watch.alive());
    }
    callback(2);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_FALSE(watch.alive());
}

}  // namespace
