/*
 * Runs sidebar tests inside real frame windows of the shared application, with real pointer and
 * key input. The first test adds a host through the editor sheet's quick-add line and
 * double-clicks its row to open an SSH tab against the test sshd. The second checks that a click
 * hands the keyboard to the sidebar list, and that a snippet's action hands it back to the
 * terminal. Each test builds a WindowManager over the shared context, opens one window, and closes
 * all its tabs at the end.
 */
#include <gtest/gtest.h>
#include <gtkmm/popovermenu.h>

#include <filesystem>

#include "SidebarUiHarness.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TestContext.h"
#include "support/ui/ClosingTabs.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/HostEditorView.h"
#include "ui/sidebar/SidebarRow.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {
namespace {

using test::waitUntil;

TEST(SidebarEndToEnd, HostAddedInEditorOpensConnectedTabOnDoubleClick) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    // openWindow returns the first tab's controller; the root of its view is the frame that holds
    // the sidebar.
    auto& first = windows.openWindow(nullptr);
    auto* frame = dynamic_cast<TerminalFrameWindow*>(first.rootView().get_root());
    ASSERT_NE(frame, nullptr);
    auto& sidebar = frame->sidebar();
    // The sidebar has to be mapped before its editor sheet and rows can appear.
    ASSERT_TRUE(waitUntil([&] { return sidebar.get_mapped(); }));

    // The sheet opens through the model, so the test waits for it rather than expecting it at
    // once.
    sidebar.model().newHost();
    ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() != nullptr; }));
    auto* sheet = dynamic_cast<HostEditorView*>(sidebar.currentEditor());
    ASSERT_NE(sheet, nullptr);
    // The quick-add line fills host, user and port from an ssh command line. Name stays empty and
    // keeps the confirm button insensitive until it is set.
    sheet->quickAddField().set_text("ssh -p " + std::to_string(server.port()) + " " +
                                    server.destination());
    sheet->nameField().set_text("Test server");
    ASSERT_TRUE(sheet->confirmButton().get_sensitive());
    sheet->confirmButton().activate();
    ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() == nullptr; }));

    SidebarRow* row = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (row = test::findRow(sidebar, "Test server")) != nullptr; }));
    // A real double click through the X server, as a user would make it.
    ASSERT_TRUE(test::pointerDoubleClick(*row));
    // The window's first tab plus the new SSH tab.
    ASSERT_TRUE(waitUntil([&] { return windows.controllers().size() == 2; }));

    auto& session = windows.controllers().back()->session();
    ASSERT_TRUE(session.kind().isSSH());
    EXPECT_EQ(session.kind().host()->name(), "Test server");
    EXPECT_EQ(session.kind().host()->port(), server.port());
    ASSERT_TRUE(session.muxSocketPath());
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_socket(*session.muxSocketPath()); }))
        << session.terminalView().screenText();
    // Opening the host records when it was last used.
    EXPECT_TRUE(session.kind().host()->lastUsedAt());
    EXPECT_TRUE(test::closeAllTabs(windows));
}

// A click on a host or snippet row gives the list the keyboard, so that Shift+F10 opens that
// row's menu instead of reaching the shell; the row's action (here typing a snippet) gives the
// keyboard back to the terminal.
TEST(SidebarEndToEnd, AClickOnARowGivesTheListTheKeyboard) {
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto& tab = windows.openWindow(nullptr);
    auto& frame = dynamic_cast<TerminalFrameWindow&>(*tab.rootView().get_root());
    auto& store = windows.sidebarLibrary().modelContext();
    // The .invalid domain never resolves, so this host serves only as a click target.
    auto host =
        std::make_shared<SSHHost>("Click target", "click.invalid", std::nullopt, 22, "", nullptr);
    auto snippet = std::make_shared<Snippet>("Click snippet", "echo clicked-snippet", "");
    store.insert(host);
    store.insert(snippet);
    // The frame must hold the keyboard for the key presses below to reach it.
    ASSERT_TRUE(test::focusWindow(frame));
    auto& terminal = tab.session().terminalView();
    ASSERT_TRUE(waitUntil(
        [&] { return terminal.screenText().find_first_not_of(" \n") != std::string::npos; }));
    auto focusIn = [&](Gtk::Widget& area) {
        auto* focus = frame.get_focus();
        return focus && (focus == &area || focus->is_ancestor(area));
    };
    auto menuShown = [&] {
        for (auto* menu : test::descendants<Gtk::PopoverMenu>(frame.sidebar()))
            if (menu->get_mapped()) return true;
        return false;
    };

    // The same check runs on the Hosts list and then on the Snippets list.
    for (auto [list, title] : {std::pair{SidebarTab::hosts, "Click target"},
                               std::pair{SidebarTab::snippets, "Click snippet"}}) {
        SCOPED_TRACE(title);
        tab.uiState().setSidebarTab(list);
        SidebarRow* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = test::findRow(frame.sidebar(), title)); }));
        test::parkPointer();
        ASSERT_TRUE(test::pointerHover(*row, row->get_width() / 2.0, row->get_height() / 2.0));
        // A press and release at the row's middle make a single click.
        test::pointerButton(true);
        test::pointerButton(false);
        ASSERT_TRUE(waitUntil([&] { return focusIn(frame.sidebar()); }));
        // Shift+F10 opens the row's menu only while the list has the keyboard.
        test::pressKeys("shift+F10");
        EXPECT_TRUE(waitUntil(menuShown)) << "the row's menu opens";
        test::pressKeys("Escape");
        EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
        EXPECT_TRUE(waitUntil([&] { return focusIn(frame.sidebar()); }));
    }
    // Had Shift+F10 reached the shell, its escape sequence, which ends in "2~", would be on
    // screen.
    EXPECT_EQ(terminal.screenText().find("2~"), std::string::npos) << terminal.screenText();

    auto* row = test::findRow(frame.sidebar(), "Click snippet");
    ASSERT_NE(row, nullptr);
    test::parkPointer();
    // Double-clicking a snippet row types its command into the terminal and gives the keyboard
    // back to the terminal area.
    ASSERT_TRUE(test::pointerDoubleClick(*row));
    EXPECT_TRUE(waitUntil(
        [&] { return terminal.screenText().find("echo clicked-snippet") != std::string::npos; }));
    EXPECT_TRUE(waitUntil([&] { return focusIn(tab.rootView().terminalContainer()); }));
    // Ctrl+U (0x15) erases the typed snippet from the shell's line, so the command is never run.
    terminal.typeText("\x15");
    // The shared store outlives this test, so the records put there are taken out.
    store.remove(host);
    store.remove(snippet);
    EXPECT_TRUE(test::closeAllTabs(windows));
}

}  // namespace
}  // namespace quorvel
