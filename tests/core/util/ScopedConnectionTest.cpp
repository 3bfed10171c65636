#include <gtest/gtest.h>
#include <sigc++/sigc++.h>

#include <memory>
#include <vector>

#include "base/ScopedConnection.h"

using namespace quorvel;

namespace {

// The slot goes with its holder; a new connection ends the one held before; a signal that
// goes first leaves the holder safe to end.
TEST(ScopedConnection, EndsWithItsHolderAndOnReassignment) {
    sigc::signal<void(int)> signal;
    std::vector<int> seen;
    {
        ScopedConnection held = signal.connect([&seen](int value) { seen.push_back(value); });
        signal.emit(1);
        held = signal.connect([&seen](int value) { seen.push_back(-value); });
        signal.emit(2);
        EXPECT_TRUE(held.connected());
    }
    signal.emit(3);
    EXPECT_EQ(seen, (std::vector<int>{1, -2}));

    ScopedConnection outlived;
    {
        sigc::signal<void()> shortLived;
        outlived = shortLived.connect([] {});
    }
    EXPECT_FALSE(outlived.connected());
}

}  // namespace
