/*
 * Checks ssh tabs opened against the shared test sshd: the exact ssh command line a tab runs, that
 * its ControlMaster socket appears and is gone once the tab closes, and that no master is left
 * running, even when the ssh config asks to persist or when the last window's tabs end at its
 * close or at quit. processesNaming scans /proc for live processes whose arguments mention the
 * socket path, which is how a lingering master is found. closeTheTab drives the close action and
 * answers the confirmation a live ssh tab raises.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TestContext.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Closes the key frame's tab; closing the window of a live ssh tab asks first.
bool closeTheTab(WindowManager& windows) {
    // False when no window is key or the dialog never appears within waitUntil's limit, so callers
    // can assert on it.
    auto* frame = windows.keyFrame();
    if (!frame) return false;
    frame->activate_action("win.close-tab");
    AdwMessageDialog* question = nullptr;
    // The assignment inside the lambda keeps the dialog that made the wait succeed.
    if (!waitUntil([&] { return (question = test::findAlert("Close Window?")); })) return false;
    test::answerAlert(question, "close");
    return true;
}

// Running processes whose command line names the socket (a master in the background shows
// itself as "ssh: <socket> [mux]").
std::vector<int> processesNaming(const std::string& socket) {
    std::vector<int> found;
    // Only all-digit names under /proc are processes; other entries are skipped before stoi could
    // throw on them.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        // processRunning excludes zombies, so an ended master that is not yet reaped does not
        // count; the break lists each process once however many of its arguments name the socket.
        for (const auto& argument : test::processArguments(pid)) {
            if (argument.find(socket) != std::string::npos && test::processRunning(pid)) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

TEST(SshTab, RunsTheMasterCommandLineAndClosingRemovesItsSocket) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                          server.port(), "", nullptr);

    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    ASSERT_TRUE(session.muxSocketPath());
    const std::string socket = *session.muxSocketPath();
    const auto pid = test::shellOf(controller);
    ASSERT_TRUE(pid);
    // ControlPersist=no keeps ssh from handing the connection to a background master, and
    // ControlPath ties the master to the session's own socket; "--" stops the destination being
    // read as an option.
    const std::vector<std::string> expected = {"/usr/bin/ssh",
                                               "-o",
                                               "ControlMaster=auto",
                                               "-o",
                                               "ControlPersist=no",
                                               "-o",
                                               "ControlPath=" + socket,
                                               "-p",
                                               std::to_string(server.port()),
                                               "--",
                                               server.user() + "@" + server.host()};
    EXPECT_EQ(test::processArguments(*pid), expected);
    // The socket only appears once ssh has connected and become master, hence the longer 20-second
    // limit.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 20.0))
        << session.terminalView().screenText();
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_TRUE(host->lastUsedAt().has_value());

    ASSERT_TRUE(closeTheTab(windows));
    // The shell must be gone before the socket check, since ssh removes the socket as it ends.
    ASSERT_TRUE(waitUntil([&] { return !test::processRunning(*pid); }));
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_TRUE(windows.controllers().empty());
}

// With ControlPersist in the user's ssh config, ssh would hand the connection to a master in
// the background and that master would outlive the tab.
TEST(SshTab, ClosingLeavesNoMasterBehindWhenTheConfigAsksToPersist) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    // Connects through an alias instead of host and user, so the ssh config entry behind the alias
    // supplies the connection details and, per the test's comment, the ControlPersist request.
    auto host = std::make_shared<SSHHost>("Persisting", server.persistingHostAlias(), std::nullopt,
                                          22, "", nullptr);

    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    ASSERT_TRUE(session.muxSocketPath());
    const std::string socket = *session.muxSocketPath();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }, 20.0))
        << session.terminalView().screenText();
    // Before closing, a master naming the socket must exist, or the emptiness checked after the
    // close would prove nothing.
    ASSERT_FALSE(processesNaming(socket).empty());

    ASSERT_TRUE(closeTheTab(windows));
    // A background master can take a while to notice the closed connection, hence the 15-second
    // limit.
    EXPECT_TRUE(waitUntil([&] { return processesNaming(socket).empty(); }, 15.0))
        << "still running: " << processesNaming(socket).size();
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(socket); }));
    // Anything still naming the socket is sent SIGTERM so a failing run leaves no master behind
    // for later tests.
    for (int pid : processesNaming(socket)) ::kill(pid, SIGTERM);
}

// Closing the last window can end the program before the main loop turns again, so its
// tabs must not wait for it: each ends, session and all, when the window closes or when the
// manager goes at quit, and the ssh master is told to go.
TEST(SshTab, TheLastWindowsTabsEndWithoutAnotherTurnOfTheMainLoop) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                          server.port(), "", nullptr);
    // The same window is ended twice, once by closing the frame and once by destroying the
    // manager, which is what happens at quit.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "the program quits" : "the last window closes");
        // Held by unique_ptr so reset() can destroy the manager mid-test in the quitting case.
        auto windows = std::make_unique<WindowManager>(test::sharedContext(), application,
                                                       test::testHomeTerminals());
        auto& ssh = windows->openWindow(host);
        auto* frame = test::frameOf(ssh);
        ASSERT_NE(frame, nullptr);
        // openTab adds to the key frame, so waiting for the new window to be key makes the local
        // tab land beside the ssh tab, as the next assertion checks.
        ASSERT_TRUE(waitUntil([&] { return windows->keyFrame() == frame; }));
        auto& local = windows->openTab(nullptr);
        ASSERT_EQ(test::frameOf(local), frame);
        const std::string socket = *ssh.session().muxSocketPath();
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }, 20.0))
            << ssh.session().terminalView().screenText();
        // weak_ptrs hold no ownership; each expires only when every owner of its session has let
        // go.
        const std::vector<std::weak_ptr<TerminalSession>> sessions = {ssh.tab().sharedSession(),
                                                                      local.tab().sharedSession()};

        if (quitting) {
            windows.reset();
        } else {
            frame->close();
            // Looked up at once with no wait: the confirmation must already be up when close()
            // returns.
            auto* question = test::findAlert("Close Window?");
            ASSERT_NE(question, nullptr);
            EXPECT_NE(std::string(adw_message_dialog_get_body(question))
                          .find("The ssh connection to “Test server” is open."),
                      std::string::npos);
            test::answerAlert(question, "close");
        }
        // Checked right after the close or reset, with no wait, so both sessions must have ended
        // before the main loop turns again.
        for (const auto& session : sessions) EXPECT_TRUE(session.expired());

        EXPECT_TRUE(waitUntil([&] { return processesNaming(socket).empty(); }, 15.0));
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

}  // namespace
}  // namespace quorvel
