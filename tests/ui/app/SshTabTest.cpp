#include <gtest/gtest.h>

#include <filesystem>

#include "UiHarness.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

TEST(SshTab, RunsTheMasterCommandLineAndClosingRemovesItsSocket) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(application, test::testHomeTerminals());
    auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                          server.port(), "", nullptr);

    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    ASSERT_TRUE(session.muxSocketPath());
    const std::string socket = *session.muxSocketPath();
    std::optional<int> pid;
    ASSERT_TRUE(waitUntil([&] { return (pid = session.terminalView().childProcessID()).has_value(); }));
    const std::vector<std::string> expected = {
        "/usr/bin/ssh", "-o", "ControlMaster=auto", "-o", "ControlPath=" + socket,
        "-p", std::to_string(server.port()), "--", server.user() + "@" + server.host()};
    EXPECT_EQ(test::processArguments(*pid), expected);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 20.0))
        << session.terminalView().screenText();
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_TRUE(host->lastUsedAt().has_value());

    auto* frame = windows.keyFrame();
    ASSERT_NE(frame, nullptr);
    frame->activate_action("win.close-tab");
    ASSERT_TRUE(waitUntil([&] { return !test::processRunning(*pid); }));
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(windows.controllers().empty());
}

}  // namespace
}  // namespace quorvel
