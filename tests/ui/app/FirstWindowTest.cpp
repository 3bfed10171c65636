#include <gtest/gtest.h>
#include <vte/vte.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "UiHarness.h"
#include "core/app/AppContext.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Run on a screen of 1400 x 900 (see the test's entry).
constexpr int kScreenWidth = 1400;
constexpr int kScreenHeight = 900;
constexpr const char* kSavedSizeKey = "TerminalWindow";

// The size of the window on the screen, decorations included.
std::pair<int, int> surfaceSize(TerminalFrameWindow& frame) {
    auto surface = frame.get_surface();
    return surface ? std::pair{surface->get_width(), surface->get_height()} : std::pair{0, 0};
}

class FirstWindow : public ::testing::Test {
  protected:
    // A size the user left, or none ("").
    TerminalFrameWindow& open(const std::string& savedSize) {
        test::sharedContext().defaults().setString(kSavedSizeKey, savedSize);
        tab_ = &windows().openWindow(nullptr);
        return *windows().keyFrame();
    }
    void TearDown() override {
        if (auto* frame = windows().keyFrame()) {
            frame->closeAllTabs();
            frame->close();
        }
        test::sharedContext().defaults().setString(kSavedSizeKey, "");
    }
    static WindowManager& windows() { return test::sharedDelegate().windowManager(); }
    TerminalWindowController* tab_ = nullptr;
};

// A new user's first window shows the sidebar and the file browser beside a terminal of 80
// columns, and fits the screen.
TEST_F(FirstWindow, GivesTheTerminal80ColumnsBesideTheDefaultPanesWithinTheScreen) {
    auto& frame = open("");
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(*tab_) >= 80; }))
        << test::terminalColumns(*tab_) << " columns in a window " << frame.get_width() << " wide";
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_GE(test::terminalColumns(*tab_), 80);
    EXPECT_TRUE(frame.sidebar().get_visible());
    EXPECT_GT(tab_->rootView().fileBrowserPlace().get_width(), 0);
    auto [width, height] = surfaceSize(frame);
    EXPECT_LE(width, kScreenWidth);
    EXPECT_LE(height, kScreenHeight);
}

// The first window's terminal holds its opening columns until the window takes another
// width; made narrow then, the panes give way and the terminal has its room at once, every time
// (the new width also lets the opening columns go, in the same layout).
TEST_F(FirstWindow, MadeNarrowItFoldsThePanesAndTheTerminalKeepsItsRoom) {
    auto& frame = open("");
    ASSERT_TRUE(test::focusWindow(frame));
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(*tab_) >= 80; }));
    frame.set_default_size(800, 600);
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(frame.get_width() - 800) < 20 && frame.sidebarFolded() &&
               test::terminalColumns(*tab_) >= 60;
    })) << frame.get_width()
        << " wide, " << test::terminalColumns(*tab_) << " columns, sidebar "
        << frame.sidebar().get_visible() << ", root " << tab_->rootView().get_width();
    EXPECT_FALSE(frame.sidebar().get_visible());
    EXPECT_GE(tab_->rootView().get_width(), frame.get_width() - 20)
        << "the folded sidebar leaves the tab the whole width";
}

// File Info never takes the terminal below 60 columns, nor makes the window grow: at the first
// window's size (while it holds its opening columns and once it let them go), at the size of
// a tab dragged out into a frame of its own, and in a small window, where the sidebar folds
// and then the file browser gives its place up. There File Info, with nothing to show, offers
// the browser back rather than pointing at a browser out of sight.
TEST_F(FirstWindow, FileInfoLeavesTheTerminal60Columns) {
    auto& frame = open("");
    ASSERT_TRUE(test::focusWindow(frame));
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(*tab_) >= 80; }));
    auto& root = tab_->rootView();
    int firstWidth = 0;
    int firstHeight = 0;
    frame.get_default_size(firstWidth, firstHeight);
    test::pressKeys("ctrl+shift+i");
    ASSERT_TRUE(tab_->uiState().showFileInfo());
    auto defaultWidth = [&] {
        int width = 0;
        int height = 0;
        frame.get_default_size(width, height);
        return width;
    };
    auto settled = [&] {
        return test::waitForLayout() && waitUntil([&] {
                   return root.fileInfoPlace().get_width() > 0 &&
                          test::terminalColumns(*tab_) >= 60;
               }) &&
               test::waitForLayout();
    };
    struct Size {
        int width;
        int height;
        bool sidebar;
        bool browser;
    };
    // The same first size twice: a width changed and given back lets the opening columns go.
    for (auto [width, height, sidebar, browser] :
         {Size{firstWidth, firstHeight, true, true}, Size{firstWidth - 1, firstHeight, true, true},
          Size{firstWidth, firstHeight, true, true}, Size{1080, 680, false, true},
          Size{800, 600, false, false}}) {
        frame.set_default_size(width, height);
        const bool fits = settled();
        EXPECT_TRUE(fits) << width << ": " << test::terminalColumns(*tab_) << " columns, info "
                          << root.fileInfoPlace().get_width() << " folded " << root.fileInfoFolded()
                          << " frame " << frame.get_width();
        if (!fits) continue;
        EXPECT_GE(test::terminalColumns(*tab_), 60) << width;
        EXPECT_EQ(defaultWidth(), width) << "File Info must not grow the window";
        EXPECT_EQ(frame.sidebar().get_visible(), sidebar) << width;
        EXPECT_EQ(root.fileBrowserPlace().get_visible(), browser) << width;
        EXPECT_GE(root.fileInfoPlace().get_width(), FileBrowserPanes::kNarrowestInfoWidth) << width;
    }

    auto* offer = test::findButton(root.fileInfoPlace(), "Show File Browser");
    ASSERT_NE(offer, nullptr) << "the folded browser is offered back";
    ASSERT_TRUE(test::clickWidget(*offer, offer->get_width() / 2.0, offer->get_height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return root.fileBrowserPlace().get_width() > 0; }));
    EXPECT_FALSE(tab_->uiState().showFileInfo()) << "the browser takes File Info's place";
    auto* focus = frame.get_focus();
    EXPECT_TRUE(focus && focus->is_ancestor(root.fileBrowserPlace()))
        << "the keyboard goes to the browser's list";
    EXPECT_GE(test::terminalColumns(*tab_), 60);
}

// A size saved on a larger screen is brought within this one.
TEST_F(FirstWindow, ASavedSizeLargerThanTheScreenFitsIt) {
    auto& frame = open("2400 1500");
    ASSERT_TRUE(waitUntil([&] { return frame.get_width() > 0; }));
    ASSERT_TRUE(test::waitForLayout());
    auto [width, height] = surfaceSize(frame);
    EXPECT_LE(width, kScreenWidth);
    EXPECT_LE(height, kScreenHeight);
    EXPECT_GE(width, kScreenWidth - 10) << "the saved size is kept as far as the screen allows";
}

// Hiding and showing the sidebar, with the toolbar's button, changes the terminal's width,
// never the window's: in a window of the first size and in small ones.
TEST_F(FirstWindow, TheSidebarToggleKeepsTheWindowWidth) {
    auto& frame = open("");
    ASSERT_TRUE(test::focusWindow(frame));
    for (int size : {0, 800, 700}) {
        if (size > 0) frame.set_default_size(size, 600);
        ASSERT_TRUE(
            waitUntil([&] { return size == 0 || std::abs(frame.get_width() - size) < 20; }));
        ASSERT_TRUE(test::waitForLayout());
        const int before = surfaceSize(frame).first;
        for (int press = 0; press < 2; ++press) {
            frame.activate_action("win.toggle-sidebar");
            ASSERT_TRUE(test::waitForLayout());
            ASSERT_TRUE(test::waitForLayout());
            EXPECT_EQ(surfaceSize(frame).first, before)
                << "press " << press + 1 << " at " << size << ", sidebar shown "
                << frame.sidebar().get_visible();
        }
    }
}

}  // namespace
}  // namespace quorvel
