#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <string>

#include "UiHarness.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/WindowUIState.h"
#include "support/ui/KeyEvents.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/SidebarView.h"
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
        test::parkPointer();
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

Gtk::Widget* menuBarItem(Gtk::Widget& root, const std::string& label) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* text = dynamic_cast<Gtk::Label*>(child);
            text && text->get_label().raw() == label &&
            gtk_widget_get_ancestor(GTK_WIDGET(text->gobj()), GTK_TYPE_POPOVER_MENU_BAR))
            return child->get_parent();
        if (auto* found = menuBarItem(*child, label)) return found;
    }
    return nullptr;
}

TEST_F(WindowKeys, AMenuCommandGivesTheKeyboardBackToTheTerminal) {
    auto* view = menuBarItem(*frame, "View");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::clickWidget(*view, 5, 5));
    // The menu opens on Hosts; Down and Return choose Snippets.
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() != &this->view->widget(); }));
    test::pressKeys("Down");
    test::pressKeys("Return");
    ASSERT_TRUE(
        waitUntil([&] { return controller->uiState().sidebarTab() == SidebarTab::snippets; }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &this->view->widget(); }));
}

TEST_F(WindowKeys, EscapeInTheFilterGivesTheKeyboardBackToTheTerminal) {
    ASSERT_TRUE(waitUntil([&] { return frame->sidebar().filterField().get_mapped(); }));
    test::pressKeys("ctrl+shift+f");
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() != &view->widget(); }));
    test::pressKeys("x");
    EXPECT_EQ(frame->sidebar().filterField().get_text(), "x");
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
}

Gtk::Window* sheetOver(Gtk::Window& frame) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &frame && window->get_visible()) return window;
    return nullptr;
}

TEST_F(WindowKeys, AClosedSheetGivesTheKeyboardBackToTheTerminal) {
    frame->activate_action("win.new-snippet");
    Gtk::Window* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetOver(*frame)) != nullptr; }));
    EXPECT_EQ(sheet->get_title(), "New Snippet");
    ASSERT_TRUE(test::focusWindow(*sheet));
    test::pressKeys("Escape");
    // The sheet is freed once hidden.
    ASSERT_TRUE(waitUntil([&] { return sheetOver(*frame) == nullptr; }));
    ASSERT_TRUE(test::focusWindow(*frame));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
}

}  // namespace
}  // namespace quorvel
