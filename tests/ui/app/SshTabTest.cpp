#include <gtest/gtest.h>

#include <filesystem>

#include "UiHarness.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// The program passes only a few variables to its tabs; this view adds the test server's
// nss_wrapper setup, so ssh finds the throw-away home instead of the user's own ~/.ssh.
class TestHomeTerminalView : public QuorvelTerminalView {
public:
    using QuorvelTerminalView::QuorvelTerminalView;
    void launchChild(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment,
                     const std::optional<std::string>& argv0,
                     const std::optional<std::string>& workingDirectory) override {
        auto withTestHome = environment;
        for (const auto& [name, value] : test::SshdFixture::shared().environment())
            withTestHome.push_back(name + "=" + value);
        QuorvelTerminalView::launchChild(executable, arguments, withTestHome, argv0,
                                         workingDirectory);
    }
};

TEST(SshTab, RunsTheMasterCommandLineAndClosingRemovesItsSocket) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(application, [](FileDropHandler onFileDrop) {
        return std::make_unique<TestHomeTerminalView>(std::move(onFileDrop));
    });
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
