/*
 * Checks that each tab of a frame keeps its own sidebar state, using one frame with two tabs over
 * a shared store holding 80 hosts so the list can scroll. The frame has one sidebar widget, bound
 * to the selected tab's WindowUIState. The test checks that the filter text, filter focus, scroll
 * offset, pending editor sheet, visibility and Hosts/Snippets choice stay with their tab and come
 * back on switching. It also checks that they follow the remaining tab when the shown one closes.
 * The fixture inserts the hosts and removes them again after closing every tab.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SidebarUiHarness.h"
#include "core/sidebar/SidebarModel.h"
#include "core/store/ModelContainer.h"
#include "core/store/Persistence.h"
#include "core/store/SSHHost.h"
#include "core/tabstate/WindowUIState.h"
#include "support/TestContext.h"
#include "support/ui/ClosingTabs.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/HostEditorView.h"
#include "ui/sidebar/SidebarView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// A frame with two tabs over a store holding enough hosts to scroll.
class SidebarPerTab : public ::testing::Test {
  protected:
    SidebarPerTab()
        : windows(test::sharedContext(), test::sharedDelegate().application(),
                  test::testHomeTerminals()) {
        auto& context = test::sharedContext().store().mainContext();
        // Names run from pertab-100 to pertab-179, so "pertab-15" matches exactly ten hosts,
        // pertab-150 to pertab-159.
        for (int i = 0; i < 80; ++i) {
            hosts.push_back(std::make_shared<SSHHost>("pertab-" + std::to_string(100 + i), "h",
                                                      std::nullopt, 22, "", nullptr));
            context.insert(hosts.back());
        }
    }
    ~SidebarPerTab() override {
        EXPECT_TRUE(test::closeAllTabs(windows));
        for (const auto& host : hosts) test::sharedContext().store().mainContext().remove(host);
    }

    // Selects the tab page holding this controller's root view, as a click on its tab would.
    void select(TerminalWindowController& controller) {
        auto* content = GTK_WIDGET(controller.rootView().gobj());
        adw_tab_view_set_selected_page(frame->tabView(),
                                       adw_tab_view_get_page(frame->tabView(), content));
    }
    // Focus may rest on a child inside the field, so descendants count too.
    bool filterFocused() {
        auto* focused = frame->get_focus();
        return focused && (focused == &sidebar().filterField() ||
                           focused->is_ancestor(sidebar().filterField()));
    }
    SidebarView& sidebar() { return frame->sidebar(); }
    Glib::RefPtr<Gtk::Adjustment> scroll() { return sidebar().listView().get_vadjustment(); }

    WindowManager windows;
    std::vector<std::shared_ptr<SSHHost>> hosts;
    // Set by the test once the first window is open; sidebar(), select() and filterFocused()
    // dereference it.
    TerminalFrameWindow* frame = nullptr;
};

TEST_F(SidebarPerTab, EachTabKeepsItsOwnSidebarAcrossSwitches) {
    auto& first = windows.openWindow(nullptr);
    frame = dynamic_cast<TerminalFrameWindow*>(first.rootView().get_root());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(waitUntil([&] { return windows.keyFrame() == frame && sidebar().get_mapped(); }));
    sidebar().filterField().set_text("pertab-15");
    // Typing into the field writes straight to the shown tab's state.
    EXPECT_EQ(first.uiState().sidebarFilter(), "pertab-15");

    auto& second = windows.openTab(nullptr);
    ASSERT_EQ(frame->tabCount(), 2);
    // The new tab is selected, so the single sidebar now follows its state.
    EXPECT_EQ(&sidebar().model().uiState(), &second.uiState());
    EXPECT_EQ(sidebar().filterField().get_text(), "") << "a new tab starts with its own filter";
    // Waits until the restoring pass is over and the list is more than two pages long, so an
    // offset of 300 can hold where it is set.
    ASSERT_TRUE(waitUntil([&] {
        return !sidebar().restoringScroll() &&
               scroll()->get_upper() > 2 * scroll()->get_page_size();
    }));
    scroll()->set_value(300);
    second.uiState().focusSidebarFilter();
    ASSERT_TRUE(waitUntil([&] { return filterFocused(); }));

    select(first);
    EXPECT_EQ(sidebar().filterField().get_text(), "pertab-15");
    EXPECT_EQ(sidebar().model().items()->get_n_items(), 10u) << "pertab-150…159";
    // The first tab never asked for its filter, so the focus is somewhere else, not on the field.
    EXPECT_TRUE(waitUntil([&] { return !filterFocused() && frame->get_focus(); }))
        << "the first tab never focused its filter; its terminal has the focus";
    first.uiState().selectSnippetsTab();
    EXPECT_EQ(sidebar().filterField().get_text(), "") << "a switch to Snippets clears the filter";

    // A sheet asked for by a tab that is not shown waits for that tab.
    second.uiState().setCreatingHost(true);
    EXPECT_EQ(sidebar().currentEditor(), nullptr);

    select(second);
    EXPECT_EQ(sidebar().model().uiState().sidebarTab(), SidebarTab::hosts);
    // Focus on the filter comes back with the second tab.
    EXPECT_TRUE(filterFocused()) << "the second tab's focus returns";
    // The list places its rows from estimated heights, so a pixel either way is the same place.
    EXPECT_TRUE(waitUntil([&] { return std::abs(scroll()->get_value() - 300) <= 2; }))
        << "scrolled to " << scroll()->get_value();
    ASSERT_TRUE(waitUntil([&] { return sidebar().currentEditor() != nullptr; }));
    ASSERT_NE(dynamic_cast<HostEditorView*>(sidebar().currentEditor()), nullptr);
    // Closing the sheet clears the pending host creation in the second tab's state.
    sidebar().currentEditor()->close();
    ASSERT_TRUE(waitUntil([&] { return sidebar().currentEditor() == nullptr; }));
    EXPECT_FALSE(second.uiState().creatingHost());

    // Hides the sidebar only in the second tab's state.
    second.uiState().toggleHostsSidebar();
    EXPECT_FALSE(sidebar().get_visible());
    select(first);
    EXPECT_TRUE(sidebar().get_visible()) << "the second tab hid only its own sidebar";
    select(second);
    EXPECT_FALSE(sidebar().get_visible());

    // Closing the shown tab moves the sidebar to the one that remains.
    frame->closeSelectedTab();
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 1; }));
    EXPECT_EQ(&sidebar().model().uiState(), &first.uiState());
    // The switch to Snippets made while the first tab was shown still holds.
    EXPECT_EQ(sidebar().model().uiState().sidebarTab(), SidebarTab::snippets);
}

}  // namespace
}  // namespace quorvel
