#include <gtest/gtest.h>

#include <string>

#include "UiHarness.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/WindowUIState.h"
#include "support/ui/KeyEvents.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// A window of its own whose terminal has the keyboard and shows what keys send (cat -vT).
class WindowKeys : public testing::Test {
  protected:
    void SetUp() override {
        controller = &test::sharedDelegate().windowManager().openWindow(nullptr);
        view = dynamic_cast<QuorvelTerminalView*>(&controller->session().terminalView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitUntil([&] { return view->childProcessID().has_value(); }));
        frame = test::sharedDelegate().windowManager().keyFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(test::focusWindow(*frame));
        view->widget().grab_focus();
        ASSERT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
    }
    // Closed without the question that running programs would raise.
    void TearDown() override {
        if (!frame) return;
        frame->closeAllTabs();
        frame->close();
    }

    void showKeys() {
        view->typeText("stty -echo; echo READY; cat -vT\n");
        ASSERT_TRUE(
            waitUntil([&] { return view->screenText().find("READY\n") != std::string::npos; }));
    }
    // What the terminal received up to the line end that ends the check.
    bool screenShows(const std::string& text) {
        view->typeText("\n");
        return waitUntil([&] { return view->screenText().find(text) != std::string::npos; });
    }

    TerminalWindowController* controller = nullptr;
    QuorvelTerminalView* view = nullptr;
    TerminalFrameWindow* frame = nullptr;
};

TEST_F(WindowKeys, KeysThatTerminalProgramsNeedReachTheTerminal) {
    showKeys();
    const int tabs = frame->tabCount();
    for (const char* key : {"F10", "ctrl+Home", "ctrl+End", "ctrl+Tab", "ctrl+shift+Tab", "alt+0"})
        test::pressKeys(key);
    EXPECT_TRUE(screenShows("^[[21~^[[1;5H^[[1;5F^I^[[Z^[0\n")) << view->screenText();
    EXPECT_EQ(frame->tabCount(), tabs);
}

TEST_F(WindowKeys, TheGnomeTabKeysStayWithTheTabs) {
    auto& manager = test::sharedDelegate().windowManager();
    auto& second = manager.openTab(nullptr);
    ASSERT_EQ(frame->selectedController(), &second);
    ASSERT_TRUE(
        waitUntil([&] { return second.session().terminalView().childProcessID().has_value(); }));
    test::pressKeys("ctrl+Page_Up");
    ASSERT_TRUE(waitUntil([&] { return frame->selectedController() == controller; }));
    test::pressKeys("alt+2");
    ASSERT_TRUE(waitUntil([&] { return frame->selectedController() == &second; }));
    test::pressKeys("ctrl+shift+Page_Up");
    ASSERT_TRUE(waitUntil([&] { return frame->controllers().front() == &second; }));
}

// On a US layout Shift+2 is "@": the accelerator still fires, and nothing reaches the shell.
TEST_F(WindowKeys, ShiftControlDigitAcceleratorsMatchTheKeyPressed) {
    showKeys();
    auto& state = controller->uiState();
    test::pressKeys("ctrl+shift+2");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::snippets; }));
    test::pressKeys("ctrl+shift+1");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::hosts; }));
    test::pressKeys("ctrl+shift+2");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::snippets; }));
    view->typeText("END");
    EXPECT_TRUE(screenShows("READY\nEND\n")) << view->screenText();
}

}  // namespace
}  // namespace quorvel
