#include <gtest/gtest.h>

#include <filesystem>

#include "SidebarUiHarness.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TestContext.h"
#include "support/ui/ClosingTabs.h"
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

namespace quorvel {
namespace {

using test::waitUntil;

TEST(SidebarEndToEnd, HostAddedInEditorOpensConnectedTabOnDoubleClick) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto& first = windows.openWindow(nullptr);
    auto* frame = dynamic_cast<TerminalFrameWindow*>(first.rootView().get_root());
    ASSERT_NE(frame, nullptr);
    auto& sidebar = frame->sidebar();
    ASSERT_TRUE(waitUntil([&] { return sidebar.get_mapped(); }));

    sidebar.model().newHost();
    ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() != nullptr; }));
    auto* sheet = dynamic_cast<HostEditorView*>(sidebar.currentEditor());
    ASSERT_NE(sheet, nullptr);
    sheet->quickAddField().set_text("ssh -p " + std::to_string(server.port()) + " " +
                                    server.destination());
    sheet->nameField().set_text("Test server");
    ASSERT_TRUE(sheet->confirmButton().get_sensitive());
    sheet->confirmButton().activate();
    ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() == nullptr; }));

    SidebarRow* row = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (row = test::findRow(sidebar, "Test server")) != nullptr; }));
    ASSERT_TRUE(test::pointerDoubleClick(*row));
    ASSERT_TRUE(waitUntil([&] { return windows.controllers().size() == 2; }));

    auto& session = windows.controllers().back()->session();
    ASSERT_TRUE(session.kind().isSSH());
    EXPECT_EQ(session.kind().host()->name(), "Test server");
    EXPECT_EQ(session.kind().host()->port(), server.port());
    ASSERT_TRUE(session.muxSocketPath());
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_socket(*session.muxSocketPath()); }))
        << session.terminalView().screenText();
    EXPECT_TRUE(session.kind().host()->lastUsedAt());
    EXPECT_TRUE(test::closeAllTabs(windows));
}

}  // namespace
}  // namespace quorvel
