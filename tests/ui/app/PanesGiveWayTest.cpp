#include <gtest/gtest.h>
#include <vte/vte.h>

#include <cstdlib>

#include "UiHarness.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// A small window keeps a usable terminal: the sidebar folds first, then the file browser
// beside File Info, and no pane makes the window grow. Asked for, the folded sidebar shows;
// with room again everything is back.
TEST(PanesGiveWay, SmallWindowKeepsTheTerminalAndNeverGrows) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *windows.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    frame.set_default_size(800, 600);
    // The frame's own width leaves out its window decorations.
    ASSERT_TRUE(waitUntil([&] {
        return std::abs(frame.get_width() - 800) < 20 && test::terminalColumns(tab) >= 60;
    })) << frame.get_width()
        << " wide, " << test::terminalColumns(tab) << " columns, sidebar "
        << frame.sidebar().get_visible() << " " << frame.sidebar().get_width() << ", browser "
        << tab.rootView().fileBrowserPlace().get_width() << ", terminal "
        << tab.rootView().terminalContainer().get_width() << ", root " << tab.rootView().get_width()
        << ", need " << tab.rootView().neededWidth(true);
    const int narrow = frame.get_width();
    EXPECT_TRUE(frame.sidebarFolded());
    EXPECT_FALSE(frame.sidebar().get_visible());
    EXPECT_TRUE(tab.rootView().fileBrowserPlace().get_visible());

    tab.uiState().setShowFileInfo(true);
    ASSERT_TRUE(waitUntil([&] {
        return tab.rootView().fileInfoPlace().get_width() > 0 && test::terminalColumns(tab) >= 40;
    })) << test::terminalColumns(tab)
        << " columns, info folded " << tab.rootView().fileInfoFolded() << ", need "
        << tab.rootView().neededWidth(false) << ", root " << tab.rootView().get_width()
        << ", frame " << frame.get_width() << ", info place "
        << tab.rootView().fileInfoPlace().get_visible();
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame.get_width(), narrow) << "File Info must not grow the window";
    EXPECT_GE(test::terminalColumns(tab), 40);
    EXPECT_TRUE(tab.rootView().browserFolded());

    // Files asked for beside File Info takes its place.
    tab.uiState().setShowFileBrowser(false);
    tab.uiState().setShowFileBrowser(true);
    ASSERT_TRUE(waitUntil([&] { return tab.rootView().fileBrowserPlace().get_width() > 0; }));
    EXPECT_FALSE(tab.uiState().showFileInfo());

    frame.activate_action("win.toggle-sidebar");
    EXPECT_TRUE(frame.sidebar().get_visible()) << "asked for, the folded sidebar shows";
    frame.activate_action("win.toggle-sidebar");
    EXPECT_FALSE(frame.sidebar().get_visible());
    EXPECT_EQ(tab.uiState().sidebarVisibility(), SidebarVisibility::all) << "the tab's wish stays";
    tab.uiState().focusSidebarFilter();
    EXPECT_TRUE(frame.sidebar().get_visible()) << "Filter Sidebar needs the sidebar";

    frame.set_default_size(1400, 700);
    ASSERT_TRUE(waitUntil([&] { return frame.get_width() > 1300 && !frame.sidebarFolded(); }));
    EXPECT_TRUE(frame.sidebar().get_visible());
    frame.closeAllTabs();
    frame.close();
}

// The panes beside the terminal grow only beyond its 60 columns, whichever of the sidebar,
// the browser and File Info are asked for, in a small window and in larger ones; the pane
// asked for last shows (in the place of the others where they cannot all fit), and the
// toolbar's buttons say what shows.
TEST(PanesGiveWay, EveryCombinationOfPanesLeavesTheTerminal60Columns) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *windows.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(tab) > 0; }));
    EXPECT_EQ(test::paneCombinationFaults(frame, tab, {800, 960, 1080, 1400}, 600),
              std::vector<std::string>{});
    frame.closeAllTabs();
    frame.close();
}

}  // namespace
}  // namespace quorvel
