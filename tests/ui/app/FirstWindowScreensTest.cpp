#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <vte/vte.h>

#include <filesystem>
#include <vector>

#include "UiHarness.h"
#include "core/app/AppContext.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/files/FileBrowserView.h"
#include "ui/files/PaneDivider.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Each case runs on the screen its test entry names: 2560 x 1600 at scale 2 (1280 x 800
// logical), and 800 x 600.

class FirstWindowScreens : public ::testing::Test {
  protected:
    TerminalFrameWindow& open() {
        test::sharedContext().defaults().setString("TerminalWindow", "");
        tab_ = &windows().openWindow(nullptr);
        return *windows().keyFrame();
    }
    void TearDown() override {
        if (auto* frame = windows().keyFrame()) {
            frame->closeAllTabs();
            frame->close();
        }
    }
    static WindowManager& windows() { return test::sharedDelegate().windowManager(); }
    TerminalWindowController* tab_ = nullptr;
};

// At scale 2 the screen has room, in logical pixels, for the sidebar, 80 columns and the
// file browser: the browser gives way for the terminal's columns.
TEST_F(FirstWindowScreens, ScaleTwoGivesTheTerminal80Columns) {
    auto& frame = open();
    ASSERT_TRUE(waitUntil([&] { return frame.get_width() > 0 && frame.get_scale_factor() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(*tab_) >= 80; }))
        << test::terminalColumns(*tab_) << " columns in a window " << frame.get_width() << " wide";
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_GE(test::terminalColumns(*tab_), 80);
    EXPECT_TRUE(frame.sidebar().get_visible());
    EXPECT_GT(tab_->rootView().fileBrowserPlace().get_width(), 0);
    EXPECT_LE(frame.get_width(), 1280);
}

// At scale 2 (a 1600 x 1200 screen gives 800 logical pixels, a 1920 x 1080 one 960) every
// combination of the sidebar, the browser and File Info leaves the terminal 60 columns.
TEST_F(FirstWindowScreens, ScaleTwoEveryPaneCombinationLeavesTheTerminal60Columns) {
    auto& frame = open();
    ASSERT_TRUE(test::focusWindow(frame));
    ASSERT_TRUE(waitUntil([&] { return frame.get_scale_factor() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return test::terminalColumns(*tab_) > 0; }));
    EXPECT_EQ(test::paneCombinationFaults(frame, *tab_, {800, 960}, 540),
              std::vector<std::string>{});
}

// In a window of 800 the sidebar folds away and the terminal keeps 60 columns; shown anyway,
// the sidebar takes the browser's place and never the terminal's columns, and hidden again it
// gives the browser back. A short folder name shows whole in the narrowest browser.
TEST_F(FirstWindowScreens, NarrowScreenKeeps60Columns) {
    auto& frame = open();
    auto& root = tab_->rootView();
    ASSERT_TRUE(waitUntil([&] {
        return root.fileBrowserView() && test::terminalColumns(*tab_) >= 60;
    })) << test::terminalColumns(*tab_)
        << " columns";
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_FALSE(frame.sidebar().get_visible());
    auto& browser = *root.fileBrowserView();
    ASSERT_TRUE(waitUntil([&] { return browser.titleText() == "home"; })) << browser.titleText();

    frame.activate_action("win.toggle-sidebar");
    ASSERT_TRUE(waitUntil([&] { return frame.sidebar().get_mapped(); }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_GE(test::terminalColumns(*tab_), 60);
    EXPECT_LE(frame.get_width(), 800);

    frame.activate_action("win.toggle-sidebar");
    ASSERT_TRUE(waitUntil([&] { return !frame.sidebar().get_visible(); }));
    ASSERT_TRUE(waitUntil([&] { return root.fileBrowserPlace().get_width() > 0; }));
    EXPECT_GE(test::terminalColumns(*tab_), 60);
    EXPECT_EQ(browser.titleText(), "home");
    EXPECT_FALSE(browser.titleCut());

    // The narrowest browser still shows a short name whole, and a long one from its start.
    frame.set_default_size(780, 600);
    ASSERT_TRUE(waitUntil([&] { return !frame.sidebar().get_visible(); }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_LE(root.fileBrowserPlace().get_width(),
              FileBrowserPanes::kNarrowestBrowserWidth + PaneDivider::kStripWidth + 10);
    EXPECT_FALSE(browser.titleCut());
    test::TempDir folder;
    const auto longName = folder / "quarterly-reports-from-the-archive";
    std::filesystem::create_directories(longName);
    tab_->session().terminalView().typeText("cd '" + longName.string() + "'\r");
    ASSERT_TRUE(waitUntil([&] { return browser.titleText() == longName.filename().string(); }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(browser.titleCut());
    Gtk::Label* title = nullptr;
    for (auto* label : test::descendants<Gtk::Label>(browser))
        if (label->get_text().raw() == longName.filename().string()) title = label;
    ASSERT_NE(title, nullptr);
    // The drawn line's runs: the name's start first, the ellipsis after it.
    PangoLayoutLine* line = pango_layout_get_line_readonly(title->get_layout()->gobj(), 0);
    ASSERT_NE(line, nullptr);
    std::vector<bool> ellipsis;
    for (GSList* run = line->runs; run; run = run->next)
        ellipsis.push_back((static_cast<PangoGlyphItem*>(run->data)->item->analysis.flags &
                            PANGO_ANALYSIS_FLAG_IS_ELLIPSIS) != 0);
    ASSERT_GE(ellipsis.size(), 2u);
    EXPECT_FALSE(ellipsis.front()) << "the name reads from its start";
    EXPECT_TRUE(ellipsis.back());
}

}  // namespace
}  // namespace quorvel
