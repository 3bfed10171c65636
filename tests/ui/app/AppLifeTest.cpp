/*
 * Runs the application's life through the shared delegate and its window manager. The checks cover
 * the start-up window, the local login shell's arguments, working directory and environment, and
 * the window and tab titles. They also cover the ended-session card and restart, new tabs and
 * windows, and closing tabs and their sessions. The rest move a tab to another window and ask
 * before quitting. A global test environment records the start-up state before any test runs,
 * because the tests open and close windows in any order. Shell processes are found through shellOf
 * and inspected through the process helpers. The quit test closes every window and then opens one
 * again, so tests after it still find a window.
 */
#include <adwaita.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "UiHarness.h"
#include "core/tab/Tab.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/ScopedEnvironment.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/hosttools/PasswordSheetHost.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {
namespace {

using test::answerAlert;
using test::findAlert;
using test::frameOf;
using test::sharedDelegate;
using test::shellOf;
using test::waitUntil;

WindowManager& windows() { return sharedDelegate().windowManager(); }

// Only the application's windows that are terminal frames, leaving out dialogs and other windows.
std::vector<TerminalFrameWindow*> frames() {
    std::vector<TerminalFrameWindow*> result;
    for (auto* window : sharedDelegate().application()->get_windows()) {
        if (auto* frame = dynamic_cast<TerminalFrameWindow*>(window)) result.push_back(frame);
    }
    return result;
}

// What the application showed right after it started, before any test ran: the tests run
// in any order and change the windows.
struct StartUp : ::testing::Environment {
    // Runs once before any test; if start-up did not give exactly one frame and one controller,
    // the remaining fields keep their defaults and the start-up test fails on the counts.
    void SetUp() override {
        auto& delegate = sharedDelegate();
        finishedLaunching = delegate.finishedLaunching();
        waitUntil([] { return !frames().empty(); });
        frameCount = frames().size();
        controllerCount = windows().controllers().size();
        if (frameCount != 1 || controllerCount != 1) return;
        auto& controller = *windows().controllers().front();
        local = controller.session().kind().isLocal();
        tabCount = frames().front()->tabCount();
        selected = frames().front()->selectedController() == &controller;
        childRunning = shellOf(controller).has_value();
    }
    bool finishedLaunching = false;
    std::size_t frameCount = 0;
    std::size_t controllerCount = 0;
    bool local = false;
    int tabCount = 0;
    bool selected = false;
    bool childRunning = false;
};
// Registered during static initialisation, so it is set up before the first test; gtest owns the
// object, and the cast gives back the StartUp type to read its fields.
const auto* const kStartUp =
    dynamic_cast<StartUp*>(::testing::AddGlobalTestEnvironment(new StartUp));

// Reads only what was recorded at start-up, since by now other tests may have changed the windows.
TEST(AppLife, StartsWithOneLocalTabInOneFrame) {
    EXPECT_TRUE(kStartUp->finishedLaunching);
    ASSERT_EQ(kStartUp->frameCount, 1u);
    ASSERT_EQ(kStartUp->controllerCount, 1u);
    EXPECT_TRUE(kStartUp->local);
    EXPECT_EQ(kStartUp->tabCount, 1);
    EXPECT_TRUE(kStartUp->selected);
    EXPECT_TRUE(kStartUp->childRunning);
}

TEST(AppLife, LocalTabRunsTheLoginShellAsALoginShellInHome) {
    test::ScopedEnvironment variables;
    // Set before the tab opens, so a shell that inherited the test's whole environment would carry
    // it and fail the check below.
    variables.set("QUORVEL_TEST_PRIVATE", "must-not-leak");
    auto& controller = windows().openTab(nullptr);
    auto pid = shellOf(controller);
    ASSERT_TRUE(pid);
    const passwd* user = ::getpwuid(::getuid());
    // Falls back to /bin/zsh when the password entry has no shell.
    const std::string shell =
        user && user->pw_shell && *user->pw_shell ? user->pw_shell : "/bin/zsh";
    const auto arguments = test::processArguments(*pid);
    ASSERT_FALSE(arguments.empty());
    const std::string shellName = std::filesystem::path(shell).filename().string();
    // A leading '-' in argv[0] makes the shell a login shell; for example /bin/bash must appear as
    // "-bash", with no further arguments.
    EXPECT_EQ(arguments[0], std::string("-").append(shellName));
    EXPECT_EQ(arguments.size(), 1u);
    // The running executable is compared with the resolved shell path, so a shell reached through
    // a symlink still matches.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe"),
              std::filesystem::canonical(shell));
    EXPECT_EQ(test::processDirectory(*pid), Glib::get_home_dir());

    const auto environment = test::processEnvironment(*pid);
    EXPECT_EQ(environment.at("TERM"), "xterm-256color");
    EXPECT_EQ(environment.at("COLORTERM"), "truecolor");
    EXPECT_EQ(environment.at("TERM_PROGRAM"), "Quorvel");
    EXPECT_EQ(environment.count("QUORVEL_TEST_PRIVATE"), 0u);
    EXPECT_EQ(environment.at("DISPLAY"), std::string(::getenv("DISPLAY")));
    // The engine adds its version and the working directory; nothing else may come in.
    const std::set<std::string> allowed = {"TERM",
                                           "COLORTERM",
                                           "LANG",
                                           "LC_CTYPE",
                                           "LOGNAME",
                                           "USER",
                                           "DISPLAY",
                                           "LC_TYPE",
                                           "HOME",
                                           "TERM_PROGRAM",
                                           "SSH_AUTH_SOCK",
                                           "WAYLAND_DISPLAY",
                                           "XAUTHORITY",
                                           "XDG_RUNTIME_DIR",
                                           "DBUS_SESSION_BUS_ADDRESS",
                                           "XDG_SESSION_TYPE",
                                           "XDG_CURRENT_DESKTOP",
                                           "VTE_VERSION",
                                           "PWD"};
    // Every variable the shell got must be on the allowed list.
    for (const auto& [name, value] : environment) EXPECT_TRUE(allowed.count(name)) << name;
}

TEST(AppLife, WindowAndTabTitlesFollowTheSession) {
    auto& controller = windows().openTab(nullptr);
    ASSERT_TRUE(shellOf(controller));
    auto* frame = windows().keyFrame();
    ASSERT_NE(frame, nullptr);
    // The sleep keeps the shell's next prompt from setting a title of its own.
    controller.session().terminalView().typeText(
        "printf '\\033]0;%s\\007' 'build log'; sleep 30\n");
    // The shell's own title stands alone, as GNOME's terminals show it.
    ASSERT_TRUE(waitUntil([&] { return frame->get_title().raw() == "build log"; }))
        << frame->get_title();
    // The page is found by the controller's root view; the tab keeps the session's name while the
    // window shows the shell's title.
    auto* page = adw_tab_view_get_page(frame->tabView(), GTK_WIDGET(controller.rootView().gobj()));
    EXPECT_STREQ(adw_tab_page_get_title(page), "Local");
}

TEST(AppLife, EndedSessionShowsTheCardAndRestartsInTheSameView) {
    auto& controller = windows().openTab(nullptr);
    auto first = shellOf(controller);
    ASSERT_TRUE(first);
    // Before the session ends, the Restart button either does not exist or its card is hidden.
    auto* running = test::findButton(controller.rootView(), "Restart Session");
    EXPECT_TRUE(!running || !running->get_parent()->get_visible());

    // The exit code 3 must reappear in the ended-session message.
    controller.session().terminalView().typeText("exit 3\n");
    ASSERT_TRUE(waitUntil([&] { return controller.session().exitMessage().has_value(); }))
        << "running: " << test::processRunning(*first)
        << " screen: " << controller.session().terminalView().screenText();
    EXPECT_EQ(*controller.session().exitMessage(), "Session ended with exit code 3.");
    auto* restart = test::findButton(controller.rootView(), "Restart Session");
    ASSERT_NE(restart, nullptr);
    EXPECT_TRUE(restart->get_parent()->get_visible());

    // Emits clicked directly rather than sending pointer events.
    g_signal_emit_by_name(restart->gobj(), "clicked");
    auto second = shellOf(controller);
    ASSERT_TRUE(second);
    // The restart starts a new process in the same controller and view, so the process ID changes.
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(controller.session().exitMessage().has_value());
    EXPECT_FALSE(restart->get_parent()->get_visible());
}

// The card leaves the session's last lines in sight: at the bottom below a short session, at
// the top once the lines reach the lower half.
TEST(AppLife, EndedSessionCardStandsClearOfTheLastLines) {
    auto& controller = windows().openTab(nullptr);
    ASSERT_TRUE(shellOf(controller));
    auto& container = controller.rootView().terminalContainer();
    // Where the card stands, as a share of the terminal's height.
    auto cardHeight = [&](const char* commands) {
        controller.session().terminalView().typeText(commands);
        EXPECT_TRUE(waitUntil([&] { return controller.session().exitMessage().has_value(); }));
        auto* card = test::findButton(controller.rootView(), "Restart Session")->get_parent();
        EXPECT_TRUE(test::waitForLayout());
        double x = 0;
        double y = -1;
        card->translate_coordinates(container, 0, 0, x, y);
        controller.session().restart();
        EXPECT_TRUE(waitUntil([&] { return !controller.session().exitMessage().has_value(); }));
        EXPECT_TRUE(shellOf(controller));
        return y / container.get_height();
    };
    // After clear, the last lines sit near the top and the card goes low; after 200 lines of
    // output, the screen is full down to the bottom and the card moves to the top.
    EXPECT_GT(cardHeight("clear; exit 3\n"), 0.5);
    EXPECT_LT(cardHeight("seq 1 200; exit 4\n"), 0.5);
}

TEST(AppLife, NewTabJoinsTheKeyFrameAndNewWindowMakesAFrame) {
    auto* frame = windows().keyFrame();
    ASSERT_NE(frame, nullptr);
    const auto tabs = frame->tabCount();
    const auto frameCount = frames().size();
    const auto count = windows().controllers().size();

    // New tab joins the frame that was key and becomes its selected tab.
    sharedDelegate().application()->activate_action("new-tab");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == tabs + 1; }));
    EXPECT_EQ(frames().size(), frameCount);
    EXPECT_EQ(windows().controllers().size(), count + 1);
    EXPECT_EQ(frame->selectedController(), windows().controllers().back());

    // New window makes a frame of its own with one tab and a running shell, leaving the old
    // frame's tab count alone.
    sharedDelegate().application()->activate_action("new-window");
    ASSERT_TRUE(waitUntil([&] { return frames().size() == frameCount + 1; }));
    EXPECT_EQ(frame->tabCount(), tabs + 1);
    EXPECT_EQ(windows().controllers().size(), count + 2);
    auto* newFrame = windows().keyFrame();
    ASSERT_NE(newFrame, frame);
    EXPECT_EQ(newFrame->tabCount(), 1);
    EXPECT_TRUE(shellOf(*windows().controllers().back()).has_value());
}

TEST(AppLife, ClosingATabTearsDownExactlyItsSession) {
    // A tab starts once it is shown, so the two are opened one after the other.
    auto& kept = windows().openTab(nullptr);
    auto keptPid = shellOf(kept);
    auto& closed = windows().openTab(nullptr);
    auto closedPid = shellOf(closed);
    ASSERT_TRUE(keptPid && closedPid);
    // A weak pointer watches the session's end without keeping it alive.
    std::weak_ptr<TerminalSession> closedSession = closed.tab().sharedSession();
    auto* frame = windows().keyFrame();
    ASSERT_EQ(frame->selectedController(), &closed);
    auto expected = windows().controllers();
    // The controller list must lose the closed tab and nothing else, in the same order.
    std::erase(expected, &closed);

    // The page takes its tab with it, without waiting for the main loop.
    frame->activate_action("win.close-tab");
    EXPECT_TRUE(closedSession.expired()) << closedSession.use_count();
    EXPECT_EQ(windows().controllers(), expected);
    // The shell process ends asynchronously, so only its end is waited for.
    ASSERT_TRUE(waitUntil([&] { return !test::processRunning(*closedPid); }));
    EXPECT_TRUE(test::processRunning(*keptPid));
}

// Every panel of a closed tab lets its session go, also the window's file-browser panel that
// stays behind while the tab left selected does not show the browser.
TEST(AppLife, AClosedTabsPanelsKeepNoHoldOnItsSession) {
    auto& kept = windows().openTab(nullptr);
    ASSERT_TRUE(shellOf(kept));
    // The tab left selected hides the browser, the case the heading names.
    kept.uiState().setShowFileBrowser(false);
    auto& closed = windows().openTab(nullptr);
    ASSERT_TRUE(shellOf(closed));
    auto* frame = windows().keyFrame();
    ASSERT_EQ(frame->selectedController(), &closed);
    // Every panel is opened on the closing tab and waited for, so each has had the chance to take
    // hold of its session.
    closed.uiState().setShowFileBrowser(true);
    closed.uiState().setShowFileInfo(true);
    closed.uiState().setShowAssistant(true);
    closed.uiState().setShowPasswordSheet(true);
    ASSERT_TRUE(waitUntil([&] {
        return closed.rootView().fileBrowserView() && closed.rootView().assistantPanel() &&
               closed.rootView().passwordSheet().sheet();
    }));
    std::weak_ptr<TerminalSession> session = closed.tab().sharedSession();

    frame->activate_action("win.close-tab");
    ASSERT_EQ(frame->selectedController(), &kept);
    // Unlike the close of a plain tab, this is waited for, so panels may let go on a later turn of
    // the main loop.
    EXPECT_TRUE(waitUntil([&] { return session.expired(); })) << session.use_count();
}

TEST(AppLife, LastTabClosingClosesItsFrame) {
    sharedDelegate().application()->activate_action("new-window");
    ASSERT_TRUE(
        waitUntil([] { return windows().keyFrame() && windows().keyFrame()->tabCount() == 1; }));
    auto* frame = windows().keyFrame();
    const auto frameCount = frames().size();
    frame->activate_action("win.close-tab");
    // Closing the only tab must take its frame with it.
    ASSERT_TRUE(waitUntil([&] { return frames().size() == frameCount - 1; }));
}

// True when any visible top-level window is a libadwaita message dialog.
bool anyAlertShown() {
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (ADW_IS_MESSAGE_DIALOG(window->gobj()) && window->get_visible()) return true;
    }
    return false;
}

// As the tab bar does when a tab is dropped outside its window: it asks for a new window and
// moves the page there.
TEST(AppLife, TabMovedToAnotherWindowKeepsItsShellAndTheEmptiedWindowCloses) {
    auto& moved = windows().openWindow(nullptr);
    auto pid = shellOf(moved);
    ASSERT_TRUE(pid);
    auto* source = frameOf(moved);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->tabCount(), 1);
    std::weak_ptr<TerminalSession> session = moved.tab().sharedSession();
    const auto frameCount = frames().size();

    AdwTabView* target = nullptr;
    // The signal hands back the new window's tab view through the pointer, as the tab bar asks
    // when a tab is dropped outside.
    g_signal_emit_by_name(source->tabView(), "create-window", &target);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(frames().size(), frameCount + 1);
    // Moves the page to the first position of the new window.
    adw_tab_view_transfer_page(
        source->tabView(),
        adw_tab_view_get_page(source->tabView(), GTK_WIDGET(moved.rootView().gobj())), target, 0);

    ASSERT_TRUE(waitUntil([&] { return frames().size() == frameCount; }))
        << "the emptied window stays open";
    EXPECT_EQ(std::ranges::count(frames(), source), 0);
    // The source window had no sessions left, so closing it must not ask.
    EXPECT_FALSE(anyAlertShown()) << "an empty window has nothing to ask";
    auto* destination = frameOf(moved);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(destination->tabView(), target);
    EXPECT_EQ(destination->selectedController(), &moved);
    EXPECT_FALSE(session.expired());
    // The same shell process keeps running behind the moved view.
    EXPECT_EQ(moved.session().terminalView().childProcessID(), pid);
    EXPECT_TRUE(test::processRunning(*pid));
    EXPECT_FALSE(moved.session().exitMessage());
    // The same shell still answers in the moved terminal.
    moved.session().terminalView().typeText("echo moved-$((6*7))\n");
    EXPECT_TRUE(waitUntil([&] {
        return moved.session().terminalView().screenText().find("moved-42") != std::string::npos;
    })) << moved.session().terminalView().screenText();
}

TEST(AppLife, QuitAsksWhileSessionsAreOpen) {
    auto& app = *sharedDelegate().application();
    // At least one session must be open for the quit question to appear.
    if (windows().controllers().empty()) windows().openTab(nullptr);
    // The shell IDs are taken before quitting, so their end can be checked afterwards.
    std::vector<int> pids;
    for (const auto& c : windows().controllers()) {
        if (auto pid = c->session().terminalView().childProcessID()) pids.push_back(*pid);
    }

    // The action runs at once: the question is up when it returns.
    app.activate_action("quit");
    AdwMessageDialog* alert = findAlert("Quit Quorvel?");
    ASSERT_NE(alert, nullptr);
    EXPECT_STREQ(adw_message_dialog_get_body(alert), "All terminal sessions will be terminated.");
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "quit"), "Quit");
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "cancel"), "Cancel");
    // Cancel must leave every session open.
    answerAlert(alert, "cancel");
    ASSERT_TRUE(waitUntil([] { return findAlert("Quit Quorvel?") == nullptr; }));
    EXPECT_FALSE(windows().controllers().empty());

    app.activate_action("quit");
    ASSERT_TRUE(waitUntil([&] { return (alert = findAlert("Quit Quorvel?")) != nullptr; }));
    answerAlert(alert, "quit");
    ASSERT_TRUE(waitUntil([] { return windows().controllers().empty(); }));
    // Every window goes at once; the program ends once nothing holds it any more.
    EXPECT_TRUE(frames().empty());
    // Each shell must end once its session is gone.
    for (int pid : pids) EXPECT_TRUE(waitUntil([&] { return !test::processRunning(pid); })) << pid;

    // With nothing open there is nothing to ask.
    app.activate_action("quit");
    EXPECT_EQ(findAlert("Quit Quorvel?"), nullptr);
    // The tests after this one find a window, as after start-up.
    windows().openWindow(nullptr);
}

}  // namespace
}  // namespace quorvel
