#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "UiHarness.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/store/SSHHost.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TestContext.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Closes the key frame's tab; closing the window of a live ssh tab asks first.
bool closeTheTab(WindowManager& windows) {
    auto* frame = windows.keyFrame();
    if (!frame) return false;
    frame->activate_action("win.close-tab");
    AdwMessageDialog* question = nullptr;
    if (!waitUntil([&] { return (question = test::findAlert("Close Window?")); })) return false;
    test::answerAlert(question, "close");
    return true;
}

// Running processes whose command line names the socket (a master in the background shows
// itself as "ssh: <socket> [mux]").
std::vector<int> processesNaming(const std::string& socket) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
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
    const std::vector<std::string> expected = {"/usr/bin/ssh",
                                               "-o",
                                               "ControlMaster=auto",
                                               "-o",
                                               "ControlPersist=no",
                                               "-o",
                                               "ControlPath=" + socket,
                                               "-o",
                                               "ServerAliveInterval=15",
                                               "-o",
                                               "ServerAliveCountMax=3",
                                               "-p",
                                               std::to_string(server.port()),
                                               "--",
                                               server.user() + "@" + server.host()};
    EXPECT_EQ(test::processArguments(*pid), expected);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }))
        << session.terminalView().screenText();
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_TRUE(host->lastUsedAt().has_value());

    ASSERT_TRUE(closeTheTab(windows));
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
    auto host = std::make_shared<SSHHost>("Persisting", server.persistingHostAlias(), std::nullopt,
                                          22, "", nullptr);

    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    ASSERT_TRUE(session.muxSocketPath());
    const std::string socket = *session.muxSocketPath();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }))
        << session.terminalView().screenText();
    ASSERT_FALSE(processesNaming(socket).empty());

    ASSERT_TRUE(closeTheTab(windows));
    EXPECT_TRUE(waitUntil([&] { return processesNaming(socket).empty(); }))
        << "still running: " << processesNaming(socket).size();
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(socket); }));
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
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "the program quits" : "the last window closes");
        auto windows = std::make_unique<WindowManager>(test::sharedContext(), application,
                                                       test::testHomeTerminals());
        auto& ssh = windows->openWindow(host);
        auto* frame = test::frameOf(ssh);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(waitUntil([&] { return windows->keyFrame() == frame; }));
        auto& local = windows->openTab(nullptr);
        ASSERT_EQ(test::frameOf(local), frame);
        const std::string socket = *ssh.session().muxSocketPath();
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }))
            << ssh.session().terminalView().screenText();
        const std::vector<std::weak_ptr<TerminalSession>> sessions = {ssh.tab().sharedSession(),
                                                                      local.tab().sharedSession()};

        if (quitting) {
            windows.reset();
        } else {
            frame->close();
            auto* question = test::findAlert("Close Window?");
            ASSERT_NE(question, nullptr);
            EXPECT_NE(std::string(adw_message_dialog_get_body(question))
                          .find("The ssh connection to “Test server” is open."),
                      std::string::npos);
            test::answerAlert(question, "close");
        }
        for (const auto& session : sessions) EXPECT_TRUE(session.expired());

        EXPECT_TRUE(waitUntil([&] { return processesNaming(socket).empty(); }));
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

// The processes whose command line is exactly "sleep SECONDS" (the test sshd runs its commands
// on this machine).
std::vector<int> sleeping(const std::string& seconds) {
    const std::string wanted = std::string("sleep") + '\0' + seconds + '\0';
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        std::string line;
        for (const auto& argument : test::processArguments(pid)) line += argument + '\0';
        if (line == wanted && test::processRunning(pid)) found.push_back(pid);
    }
    return found;
}

// A command that another tab's assistant runs over this tab's connection is this tab's work
// too: closing the tab names it beside the connection, and ends it on the host.
TEST(SshTab, ClosingNamesAndEndsTheAssistantsCommandOverItsConnection) {
    auto& server = test::SshdFixture::shared();
    auto& application = test::sharedDelegate().application();
    WindowManager windows(test::sharedContext(), application, test::testHomeTerminals());
    auto host = std::make_shared<SSHHost>("Test server", server.host(), server.user(),
                                          server.port(), "", nullptr);
    auto& ssh = windows.openWindow(host);
    auto* frame = test::frameOf(ssh);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(waitUntil([&] { return windows.keyFrame() == frame; }));
    auto& local = windows.openTab(nullptr);
    ASSERT_EQ(test::frameOf(local), frame);
    const std::string socket = *ssh.session().muxSocketPath();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }, 20.0))
        << ssh.session().terminalView().screenText();

    auto agent = local.tab().agent([&windows] { return windows.openSessions(); },
                                   test::sharedContext().settings());
    agent->setMode(AgentPermissionMode::autoRun);
    auto result = std::make_shared<std::optional<ToolResult>>();
    agent->handleToolUse("toolu_remote", "run_command",
                         JSONValue::object({{"host", "Test server"}, {"command", "sleep 3218"}}),
                         [result](ToolResult r) { *result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return !sleeping("3218").empty(); }, 30.0));
    ASSERT_TRUE(waitUntil([&] {
        return ssh.workClosingEnds() ==
               "The assistant is running “sleep 3218” on “Test server”.\n"
               "The ssh connection to “Test server” is open.";
    }));
    // Closing the local tab would end the command too: its conversation runs it.
    EXPECT_EQ(local.workClosingEnds(), "The assistant is running “sleep 3218” on “Test server”.");
    // The window names it once, though both of its tabs would end it.
    frame->close();
    AdwMessageDialog* windowQuestion = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (windowQuestion = test::findAlert("Close Window?")); }));
    EXPECT_EQ(std::string(adw_message_dialog_get_body(windowQuestion)),
              "The assistant is running “sleep 3218” on “Test server”.\n"
              "The ssh connection to “Test server” is open.\n"
              "All terminal sessions in this window will be terminated.");
    test::answerAlert(windowQuestion, "cancel");
    ASSERT_TRUE(waitUntil([] { return test::findAlert("Close Window?") == nullptr; }));

    adw_tab_view_set_selected_page(
        frame->tabView(),
        adw_tab_view_get_page(frame->tabView(), GTK_WIDGET(ssh.rootView().gobj())));
    frame->activate_action("win.close-tab");
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = test::findAlert("Close Tab?")); }));
    EXPECT_NE(std::string(adw_message_dialog_get_body(question))
                  .find("The assistant is running “sleep 3218” on “Test server”."),
              std::string::npos);
    test::answerAlert(question, "close");
    EXPECT_TRUE(waitUntil([&] { return sleeping("3218").empty(); }, 30.0))
        << "the command still runs on the host";
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, 30.0));
    // The frame is freed once the close is over, while its manager still lives.
    bool freed = false;
    g_object_weak_ref(
        G_OBJECT(frame->gobj()), [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; },
        &freed);
    frame->close();
    EXPECT_TRUE(waitUntil([&] { return freed; }));
}

}  // namespace
}  // namespace quorvel
