#include <gtest/gtest.h>

#include <memory>

#include "SidebarFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using Lines = std::vector<std::string>;

// One sidebar shows the selected tab: it follows another tab's state, and a tab whose state
// goes while it is shown leaves the sidebar on a state of its own, never on the freed one.
TEST(SidebarBinding, FollowsTheBoundTabAndOutlivesItsState) {
    SidebarFixture f;
    f.addHost("alpha");
    f.addHost("beta");
    f.uiState().setSidebarFilter("alp");
    EXPECT_EQ(f.lines(), (Lines{"H:alpha"}));

    auto other = std::make_unique<WindowUIState>();
    other->setSidebarTab(SidebarTab::snippets);
    f.sidebar().bind(*other);
    EXPECT_EQ(f.sidebar().filter(), "");
    EXPECT_EQ(f.lines(), (Lines{"M:Save commands you use often with the + button"}));

    const WindowUIState* gone = other.get();
    other.reset();
    EXPECT_NE(&f.sidebar().uiState(), gone);
    EXPECT_NE(&f.sidebar().uiState(), &f.uiState());
    EXPECT_EQ(f.lines(), (Lines{"H:alpha", "H:beta"})) << "a fresh state: Hosts, no filter";
    f.addHost("gamma");
    EXPECT_EQ(f.lines(), (Lines{"H:alpha", "H:beta", "H:gamma"}));

    f.sidebar().bind(f.uiState());
    EXPECT_EQ(f.lines(), (Lines{"H:alpha"}));
}
