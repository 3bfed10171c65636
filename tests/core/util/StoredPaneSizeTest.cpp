#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/store/StoredPaneSize.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

using namespace quorvel;

namespace {

constexpr PaneSizeRange kWide{"testPaneWidth", 300, 200, 500};
constexpr PaneSizeRange kTall{"testPaneHeight", 100, 50, 150};

}  // namespace

// Out-of-range values survive a restart and are only drawn clamped; values that cannot be
// stored leave the old one alone.
TEST(StoredPaneSize, KeepsWhatWasStoredAndDrawsItClamped) {
    test::TempDir dir;
    const auto file = dir.path() / "defaults.json";
    {
        StoredPaneSize size(kWide, std::make_shared<UserDefaults>(file));
        EXPECT_DOUBLE_EQ(size.stored(), 300);
        size.set(900);
        for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) size.set(bad);
    }
    StoredPaneSize size(kWide, std::make_shared<UserDefaults>(file));
    EXPECT_DOUBLE_EQ(size.stored(), 900);
    EXPECT_DOUBLE_EQ(size.shown(), 500);
    size.set(10);
    EXPECT_DOUBLE_EQ(size.shown(), 200);
}

// Every window holds its own instance; a change reaches the others of the same key only,
// and a write that changes nothing tells nobody.
TEST(StoredPaneSize, ChangeReachesEveryInstanceOfTheSameKey) {
    test::TempDir dir;
    auto defaults = std::make_shared<UserDefaults>(dir.path() / "defaults.json");
    StoredPaneSize first(kWide, defaults);
    StoredPaneSize second(kWide, defaults);
    StoredPaneSize other(kTall, defaults);
    int secondHeard = 0;
    int otherHeard = 0;
    auto a = second.signal_changed().connect([&] { ++secondHeard; });
    auto b = other.signal_changed().connect([&] { ++otherHeard; });
    first.set(320);
    EXPECT_EQ(secondHeard, 1);
    EXPECT_DOUBLE_EQ(second.stored(), 320);
    first.set(320);
    EXPECT_EQ(secondHeard, 1);
    EXPECT_EQ(otherHeard, 0);
    a.disconnect();
    b.disconnect();
}

// A drag grows the pane towards its leading edge, stops at the room there is, and stays
// within the range.
TEST(StoredPaneSize, DragStopsAtRoomAndRange) {
    struct Case {
        double start, growth, room, written;
    };
    const double unlimited = std::numeric_limits<double>::infinity();
    for (auto c :
         {Case{300, 50, unlimited, 350}, Case{300, -200, unlimited, 200},
          Case{300, 400, unlimited, 500}, Case{300, 100, 340, 340}, Case{300, 100, 120, 200}})
        EXPECT_DOUBLE_EQ(kWide.dragged(c.start, c.growth, c.room), c.written)
            << c.start << " + " << c.growth << " in " << c.room;
}
