/*
 * Tests how terminal frames close, through the shared delegate's window manager: a closed frame,
 * its tab view and every tab's root view get finalised, a tab moved to another frame outlives its
 * first frame, and a tab or window whose shell runs a program asks "Close Tab?" or "Close Window?"
 * and names the program, while an idle one closes at once. Finalised watches objects through
 * GObject weak references. Every wait goes through waitUntil, which runs the main loop until its
 * condition holds. Most tests open tabs with openWindow or openTab, wait for the shell with
 * shellOf, and act on the frame that frameOf returns.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "UiHarness.h"
#include "core/terminal/TerminalSession.h"
#include "platform/UserDefaults.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::frameOf;
using test::shellOf;
using test::waitUntil;

// Sets done once the given GObject is finalised, through a weak reference. The callback writes
// through the address of done, so each instance stays in place on the test's stack until its
// object is gone.
struct Finalised {
    explicit Finalised(gpointer object) {
        g_object_weak_ref(G_OBJECT(object), &Finalised::gone, &done);
    }
    // The weak-notify callback: data is the address of the watching instance's done.
    static void gone(gpointer data, GObject*) { *static_cast<bool*>(data) = true; }
    bool done = false;
};

// A window with a second tab that joined it, as a new tab joins the focused window.
struct TwoTabs {
    // The tab opened with a window of its own.
    TerminalWindowController* first = nullptr;
    // Opened by openTab after the frame was presented, so it joins that frame.
    TerminalWindowController* second = nullptr;
    TerminalFrameWindow* frame = nullptr;
    // Process id of the second tab's shell, present once openTwoTabs succeeds.
    std::optional<int> secondShell;
};

// Its ASSERTs only return from this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop the test as well.
void openTwoTabs(TwoTabs& tabs) {
    auto& windows = test::sharedDelegate().windowManager();
    tabs.first = &windows.openWindow(nullptr);
    ASSERT_TRUE(shellOf(*tabs.first));
    tabs.frame = frameOf(*tabs.first);
    ASSERT_NE(tabs.frame, nullptr);
    // Presenting makes this the focused window, which openTab joins; the check below confirms the
    // second tab landed there.
    tabs.frame->present();
    tabs.second = &windows.openTab(nullptr);
    ASSERT_EQ(frameOf(*tabs.second), tabs.frame);
    tabs.secondShell = shellOf(*tabs.second);
    ASSERT_TRUE(tabs.secondShell);
}

TEST(WindowClosing, AClosedWindowIsFreedWithItsWidgets) {
    auto& controller = test::sharedDelegate().windowManager().openWindow(nullptr);
    ASSERT_TRUE(shellOf(controller));
    auto* frame = frameOf(controller);
    ASSERT_NE(frame, nullptr);
    // Weak references are set before close, so a finalisation during close is still seen.
    Finalised window(frame->gobj());
    Finalised tabs(frame->tabView());
    Finalised content(controller.rootView().gobj());
    frame->close();
    // All three objects must go: the window, its AdwTabView and the tab's content.
    EXPECT_TRUE(waitUntil([&] { return window.done && tabs.done && content.done; }));
}

// A tab that joins a frame asks for the focused window, which must leave no hold on it.
TEST(WindowClosing, AClosedWindowIsFreedWithEachOfItsTabs) {
    TwoTabs two;
    ASSERT_NO_FATAL_FAILURE(openTwoTabs(two));
    // The bindings refer into two, so first, second and frame are the pointers it holds.
    auto& [first, second, frame, secondShell] = two;
    auto& third = test::sharedDelegate().windowManager().openTab(nullptr);
    ASSERT_EQ(frameOf(third), frame);
    ASSERT_TRUE(shellOf(third));
    Finalised window(frame->gobj());
    Finalised tabs(frame->tabView());
    Finalised firstContent(first->rootView().gobj());
    Finalised secondContent(second->rootView().gobj());
    Finalised thirdContent(third.rootView().gobj());
    // The selected tab, the third, has an idle shell and closes without a question, which leaves
    // two tabs.
    frame->activate_action("win.close-tab");
    ASSERT_EQ(frame->tabCount(), 2);
    frame->close();
    EXPECT_TRUE(waitUntil([&] {
        return window.done && tabs.done && firstContent.done && secondContent.done &&
               thirdContent.done;
    }));
}

TEST(WindowClosing, ATabMovedToAnotherWindowLivesOnWhileItsFirstWindowIsFreed) {
    TwoTabs two;
    ASSERT_NO_FATAL_FAILURE(openTwoTabs(two));
    auto& kept = *two.first;
    auto& moved = *two.second;
    auto* first = two.frame;
    const auto movedShell = two.secondShell;
    auto& windows = test::sharedDelegate().windowManager();
    auto& other = windows.makeFrame();
    other.present();
    // The page is looked up by the moved tab's root view, then moved into other at position 0.
    AdwTabPage* page = adw_tab_view_get_page(first->tabView(), GTK_WIDGET(moved.rootView().gobj()));
    adw_tab_view_transfer_page(first->tabView(), page, other.tabView(), 0);
    ASSERT_EQ(frameOf(moved), &other);
    ASSERT_EQ(first->tabCount(), 1);

    // Set up after the move, so only what stays with first is expected to go.
    Finalised firstWindow(first->gobj());
    Finalised keptContent(kept.rootView().gobj());
    Finalised movedContent(moved.rootView().gobj());
    first->close();
    // first and the tab left in it are finalised, while the moved tab's content and shell live on.
    ASSERT_TRUE(waitUntil([&] { return firstWindow.done && keptContent.done; }));
    EXPECT_FALSE(movedContent.done);
    EXPECT_TRUE(test::processRunning(*movedShell));

    // A window whose last tab leaves closes by itself.
    auto& last = windows.makeFrame();
    last.present();
    // Watched before its only tab leaves it, since the frame closes as soon as that happens.
    Finalised otherWindow(other.gobj());
    page = adw_tab_view_get_page(other.tabView(), GTK_WIDGET(moved.rootView().gobj()));
    adw_tab_view_transfer_page(other.tabView(), page, last.tabView(), 0);
    ASSERT_TRUE(waitUntil([&] { return otherWindow.done; }));
    EXPECT_FALSE(movedContent.done);
    EXPECT_TRUE(test::processRunning(*movedShell));

    Finalised lastWindow(last.gobj());
    last.close();
    EXPECT_TRUE(waitUntil([&] { return lastWindow.done && movedContent.done; }));
    // The moved shell ends only after its last frame closes, and that takes its own wait.
    EXPECT_TRUE(waitUntil([&] { return !test::processRunning(*movedShell); }));
}

TEST(WindowClosing, AWindowClosedWhileATabAsksIsFreedWithTheQuestion) {
    TwoTabs two;
    ASSERT_NO_FATAL_FAILURE(openTwoTabs(two));
    auto& busy = *two.second;
    auto* frame = two.frame;
    const auto shell = two.secondShell;
    busy.session().terminalView().typeText("sleep 300\n");
    // True once the shell's child is running sleep, so the close-tab action below asks first.
    ASSERT_TRUE(waitUntil([&] { return busy.closingEndsWork(); }));
    frame->activate_action("win.close-tab");
    ASSERT_TRUE(waitUntil([] { return test::findAlert("Close Tab?") != nullptr; }));

    Finalised window(frame->gobj());
    Finalised busyContent(busy.rootView().gobj());
    frame->close();
    AdwMessageDialog* alert = nullptr;
    // The alert is stored inside the condition, so the test can answer the dialog it found.
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Window?")) != nullptr; }));
    test::answerAlert(alert, "close");
    // Answering Close on the window question frees the window and the busy tab, and the pending
    // tab question goes with them.
    EXPECT_TRUE(waitUntil([&] { return window.done && busyContent.done; }));
    EXPECT_TRUE(waitUntil([] { return test::findAlert("Close Tab?") == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return !test::processRunning(*shell); }));
}

TEST(WindowClosing, AWindowRunningAProgramAsksBeforeItsSessionsEnd) {
    auto& controller = test::sharedDelegate().windowManager().openWindow(nullptr);
    auto shell = shellOf(controller);
    ASSERT_TRUE(shell);
    auto* frame = frameOf(controller);
    // An idle shell: closing would end no work.
    ASSERT_FALSE(controller.closingEndsWork());
    controller.session().terminalView().typeText("sleep 300\n");
    // Named once the shell's child has become sleep.
    ASSERT_TRUE(waitUntil([&] { return controller.workClosingEnds() == "“sleep” is running."; }));

    frame->close();
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Window?")) != nullptr; }));
    // It names what is at work.
    EXPECT_STREQ(adw_message_dialog_get_body(alert),
                 "“sleep” is running.\nAll terminal sessions in this window will be terminated.");
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "cancel"), "Cancel");
    EXPECT_STREQ(adw_message_dialog_get_response_label(alert, "close"), "Close");
    EXPECT_EQ(adw_message_dialog_get_response_appearance(alert, "close"), ADW_RESPONSE_DESTRUCTIVE);
    test::answerAlert(alert, "cancel");
    ASSERT_TRUE(waitUntil([] { return test::findAlert("Close Window?") == nullptr; }));
    // Cancel leaves the window shown and its shell alive.
    EXPECT_TRUE(frame->get_visible());
    EXPECT_TRUE(test::processRunning(*shell));

    // Shift+Ctrl+W on the last tab closes the window, so it asks the same.
    frame->activate_action("win.close-tab");
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Window?")) != nullptr; }));
    Finalised window(frame->gobj());
    test::answerAlert(alert, "close");
    EXPECT_TRUE(waitUntil([&] { return window.done; }));
    EXPECT_TRUE(waitUntil([&] { return !test::processRunning(*shell); }));
}

TEST(WindowClosing, ATabRunningAProgramAsksBeforeItsSessionEnds) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& kept = windows.openWindow(nullptr);
    auto* frame = frameOf(kept);
    auto keptShell = shellOf(kept);
    ASSERT_TRUE(keptShell);
    frame->present();
    auto& busy = windows.openTab(nullptr);
    ASSERT_EQ(frameOf(busy), frame);
    auto shell = shellOf(busy);
    ASSERT_TRUE(shell);
    busy.session().terminalView().typeText("sleep 300\n");
    // Waiting for the named work, not only closingEndsWork, means the alert body below already
    // names sleep.
    ASSERT_TRUE(waitUntil([&] { return busy.workClosingEnds() == "“sleep” is running."; }));

    frame->activate_action("win.close-tab");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Tab?")) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_body(alert),
                 "“sleep” is running.\nThe terminal session in this tab will be terminated.");
    EXPECT_EQ(adw_message_dialog_get_response_appearance(alert, "close"), ADW_RESPONSE_DESTRUCTIVE);
    test::answerAlert(alert, "cancel");
    ASSERT_TRUE(waitUntil([] { return test::findAlert("Close Tab?") == nullptr; }));
    EXPECT_EQ(frame->tabCount(), 2);
    EXPECT_TRUE(test::processRunning(*shell));

    frame->activate_action("win.close-tab");
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Tab?")) != nullptr; }));
    test::answerAlert(alert, "close");
    // Close removes only the busy tab; the kept tab stays.
    EXPECT_TRUE(waitUntil([&] { return frame->tabCount() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !test::processRunning(*shell); }));

    // An idle shell's tab closes at once.
    windows.openTab(nullptr);
    // The new tab's shell is idle, so the close below is checked at once, without a wait.
    ASSERT_EQ(frame->tabCount(), 2);
    frame->activate_action("win.close-tab");
    EXPECT_EQ(frame->tabCount(), 1);
    EXPECT_EQ(test::findAlert("Close Tab?"), nullptr);
    // Closing the frame with its idle last tab ends the kept shell too.
    frame->close();
    EXPECT_TRUE(waitUntil([&] { return !test::processRunning(*keptShell); }));
}

// Closing the last window ends the program. Like any other window it asks only while a
// session is at work, naming it; Shift+Ctrl+W on its last tab and the window's close do the
// same.
TEST(WindowClosing, TheLastWindowAsksOnlyWhileASessionIsAtWork) {
    // A manager of its own, so setEndProgram can count the program's ends here instead of ending
    // anything.
    WindowManager manager(test::sharedContext(), test::sharedDelegate().application(),
                          QuorvelTerminalView::factory());
    // The counter stands in for ending the program, so the frame and its tab stay usable after
    // each end.
    int ends = 0;
    manager.setEndProgram([&] { ++ends; });
    auto& tab = manager.openWindow(nullptr);
    ASSERT_TRUE(shellOf(tab));
    auto* frame = frameOf(tab);
    // Keys are pressed into whichever window has the focus, so this frame takes it first.
    ASSERT_TRUE(test::focusWindow(*frame));
    test::pressKeys("ctrl+shift+w");
    EXPECT_TRUE(waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(test::findAlert("Close Window?"), nullptr);
    EXPECT_EQ(test::findAlert("Quit Quorvel?"), nullptr);
    frame->close();
    // close() reaches endProgram before it returns, so the count is checked with no wait.
    EXPECT_EQ(ends, 2);

    tab.session().terminalView().typeText("sleep 300\n");
    ASSERT_TRUE(waitUntil([&] { return tab.workClosingEnds() == "“sleep” is running."; }));
    test::pressKeys("ctrl+shift+w");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Window?")) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_body(alert),
                 "“sleep” is running.\nAll terminal sessions in this window will be terminated.");
    test::answerAlert(alert, "cancel");
    ASSERT_TRUE(waitUntil([] { return test::findAlert("Close Window?") == nullptr; }));
    // Cancel leaves the count at 2.
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(frame->get_visible());
    frame->close();
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("Close Window?")) != nullptr; }));
    test::answerAlert(alert, "close");
    // Answered Close: the third end.
    EXPECT_TRUE(waitUntil([&] { return ends == 3; }));

    // With another window open, the window closes and the program goes on.
    manager.openWindow(nullptr);
    Finalised window(frame->gobj());
    // Ctrl+C stops sleep, so the shell is idle again before the window closes.
    tab.session().terminalView().typeText("\x03");
    ASSERT_TRUE(waitUntil([&] { return !tab.closingEndsWork(); }));
    frame->close();
    EXPECT_TRUE(waitUntil([&] { return window.done; }));
    // With a second window open, closing this one frees it and ends nothing: the count stays 3.
    EXPECT_EQ(ends, 3);
}

// Each question before sessions end has Cancel as its default, as GNOME's questions do: Return
// keeps the sessions. The action keeps its destructive style.
TEST(WindowClosing, ReturnOnAClosingQuestionKeepsTheSessions) {
    TwoTabs two;
    ASSERT_NO_FATAL_FAILURE(openTwoTabs(two));
    auto& [first, busy, frame, shell] = two;
    busy->session().terminalView().typeText("sleep 300\n");
    ASSERT_TRUE(waitUntil([&] { return busy->closingEndsWork(); }));
    // heading names the alert, action names its destructive response, and ask raises the question.
    struct Case {
        const char* heading;
        const char* action;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"Close Tab?", "close", [] { test::pressKeys("ctrl+shift+w"); }},
        // What the window manager's close button does; Xvfb has none.
        {"Close Window?", "close", [&frame = frame] { frame->close(); }},
        {"Quit Quorvel?", "quit", [] { test::pressKeys("ctrl+shift+q"); }},
    };
    for (const auto& [heading, action, ask] : cases) {
        // The previous round's alert had the focus, so the frame takes it back before each
        // question.
        ASSERT_TRUE(test::focusWindow(*frame)) << heading;
        // The keyboard goes to the busy tab's terminal, so the shortcuts act on that tab.
        busy->rootView().focusTerminal();
        ask();
        AdwMessageDialog* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert(heading)) != nullptr; }))
            << heading;
        EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "cancel") << heading;
        EXPECT_EQ(adw_message_dialog_get_response_appearance(alert, action),
                  ADW_RESPONSE_DESTRUCTIVE)
            << heading;
        // Return must go to the alert itself, so the dialog's window takes the focus.
        ASSERT_TRUE(test::focusWindow(*Glib::wrap(GTK_WINDOW(alert)))) << heading;
        test::pressKeys("Return");
        EXPECT_TRUE(waitUntil([&] { return test::findAlert(heading) == nullptr; })) << heading;
        // Waits for layout, so that a close triggered by Return would have shown before the counts
        // are checked.
        ASSERT_TRUE(test::waitForLayout());
        EXPECT_EQ(frame->tabCount(), 2) << heading;
        EXPECT_TRUE(frame->get_visible()) << heading;
        EXPECT_TRUE(test::processRunning(*shell)) << heading;
    }
    // Ends the sessions without asking, so the busy tab does not raise the question again here.
    frame->closeAllTabs();
    frame->close();
}

TEST(WindowClosing, TheSavedSizeIsTheSizeTheWindowOpenedWith) {
    auto& defaults = test::sharedContext().defaults();
    // A stored size that differs from the 1080 by 680 default the other suite stores.
    defaults.setString("TerminalWindow", "900 500");
    auto& controller = test::sharedDelegate().windowManager().openWindow(nullptr);
    auto* frame = frameOf(controller);
    // Mapped and given a width, so the frame has been laid out at its opening size before it
    // closes.
    ASSERT_TRUE(waitUntil([&] { return frame->get_mapped() && frame->get_width() > 0; }));
    Finalised window(frame->gobj());
    frame->close();
    ASSERT_TRUE(waitUntil([&] { return window.done; }));
    // After the close the stored value still equals the size the window opened with.
    EXPECT_EQ(defaults.string("TerminalWindow"), "900 500");
}

}  // namespace
}  // namespace quorvel
