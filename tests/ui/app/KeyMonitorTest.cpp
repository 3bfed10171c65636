/*
 * Checks that QuorvelTerminalView::handleKeyDown consumes plain Alt+Left and Alt+Right only while
 * Alt is not used as Meta, and that the consumed keys reach the shell as escape sequences. The
 * test opens a window, focuses its terminal and runs cat -v with echo off, so only what the
 * terminal sends gets printed. The setting is switched off, a table of key and modifier cases is
 * checked, and the screen is read. The setting is then switched on to see Alt+Right passed
 * through, and switched off again because the settings are shared with other tests.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "UiHarness.h"
#include "core/store/AppSettings.h"
#include "core/terminal/TerminalSession.h"
#include "support/TestContext.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

using test::waitUntil;
using Mod = Gdk::ModifierType;

TEST(KeyMonitor, AltArrowsMoveByWordsOnlyWhenAltIsNotMeta) {
    auto& delegate = test::sharedDelegate();
    auto& controller = delegate.windowManager().openWindow(nullptr);
    auto* view = dynamic_cast<QuorvelTerminalView*>(&controller.session().terminalView());
    ASSERT_NE(view, nullptr);
    std::optional<int> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = view->childProcessID()).has_value(); }));
    auto* frame = delegate.windowManager().keyFrame();
    ASSERT_NE(frame, nullptr);
    view->widget().grab_focus();
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
    // cat -v shows what the keys sent.
    view->typeText("stty -echo; cat -v\n");
    ASSERT_TRUE(waitUntil([&] { return test::hasChildNamed(*shell, "cat"); }))
        << view->screenText();

    // Changing the shared setting shows at once through optionSendsMeta.
    test::sharedContext().settings().setOptionAsMetaKey(false);
    EXPECT_FALSE(view->optionSendsMeta());
    struct Case {
        guint key;
        Mod state;
        bool consumed;
    };
    // Only Alt alone or Alt with Caps Lock is consumed. Adding Shift, Ctrl or Super, pressing no
    // modifier, or pressing Up is passed on.
    const Case cases[] = {
        {GDK_KEY_Right, Mod::ALT_MASK, true},
        {GDK_KEY_Left, Mod::ALT_MASK, true},
        {GDK_KEY_Left, Mod::ALT_MASK | Mod::LOCK_MASK, true},
        {GDK_KEY_Left, Mod::ALT_MASK | Mod::SHIFT_MASK, false},
        {GDK_KEY_Left, Mod::ALT_MASK | Mod::CONTROL_MASK, false},
        {GDK_KEY_Right, Mod::ALT_MASK | Mod::SUPER_MASK, false},
        {GDK_KEY_Right, Mod{}, false},
        {GDK_KEY_Up, Mod::ALT_MASK, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuorvelTerminalView::handleKeyDown(*frame, c.key, c.state), c.consumed)
            << c.key << " " << static_cast<int>(c.state);
    }
    // The newline ends the tty line so that cat receives and prints what the consumed keys sent.
    view->typeText("\n");
    EXPECT_TRUE(waitUntil([&] {
        // cat -v prints ESC as ^[, so the three consumed cases, Right, Left and Left with Lock,
        // show as ESC f, ESC b, ESC b in that order.
        return view->screenText().find("^[f^[b^[b") != std::string::npos;
    })) << view->screenText();

    // With Alt as Meta the keys go on to the terminal unchanged.
    test::sharedContext().settings().setOptionAsMetaKey(true);
    EXPECT_TRUE(view->optionSendsMeta());
    // With Meta on, the same key goes unconsumed.
    EXPECT_FALSE(QuorvelTerminalView::handleKeyDown(*frame, GDK_KEY_Right, Mod::ALT_MASK));
    test::sharedContext().settings().setOptionAsMetaKey(false);
    // cat still runs: the tabs go first, so closing asks nothing.
    frame->closeAllTabs();
    frame->close();
}

}  // namespace
}  // namespace quorvel
