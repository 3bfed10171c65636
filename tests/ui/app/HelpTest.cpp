#include <glib.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "UiHarness.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/ui/KeyEvents.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/HelpViewer.h"
#include "ui/app/MainMenu.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/common/AcceleratorLabel.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

// The test binary is no installed program: Help says that no help is installed, rather than
// being a menu item that can never be chosen.
TEST(Help, WithoutInstalledHelpTheMenuItemSaysSo) {
    auto& application = test::sharedDelegate().application();
    auto action = application->lookup_action("show-help");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->get_enabled());
    application->activate_action("show-help");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("No Help Is Installed")); }));
    EXPECT_NE(std::string(adw_message_dialog_get_body(alert)).find("doc/quorvel"),
              std::string::npos);
    test::answerAlert(alert, "0");
}

// F1 opens Help, as in every GNOME program, and so does Shift+Ctrl+? (on the key that makes
// "?"), also from the terminal, which has the keyboard: neither key reaches the shell.
TEST(Help, F1AndShiftCtrlQuestionMarkOpenHelpFromTheTerminal) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *test::frameOf(tab);
    ASSERT_TRUE(test::focusWindow(frame));
    auto* view = dynamic_cast<QuorvelTerminalView*>(&tab.session().terminalView());
    ASSERT_NE(view, nullptr);
    std::optional<int> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = view->childProcessID()).has_value(); }));
    // cat -v shows whatever a key would send to the terminal.
    view->typeText("stty -echo; cat -v\n");
    ASSERT_TRUE(waitUntil([&] { return test::hasChildNamed(*shell, "cat"); }));
    for (const char* keys : {"F1", "ctrl+shift+slash"}) {
        SCOPED_TRACE(keys);
        // Without a window manager nothing hands the X focus back once the alert has closed.
        ASSERT_TRUE(test::focusWindow(frame));
        ASSERT_TRUE(waitUntil([&] {
            return frame.get_focus() && QuorvelTerminalView::fromWidget(frame.get_focus()->gobj());
        }));
        test::pressKeys(keys);
        AdwMessageDialog* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("No Help Is Installed")); }));
        test::answerAlert(alert, "0");
        ASSERT_TRUE(waitUntil([&] { return !test::findAlert("No Help Is Installed"); }));
    }
    view->typeText("end-of-keys\n");
    ASSERT_TRUE(
        waitUntil([&] { return view->screenText().find("end-of-keys") != std::string::npos; }));
    EXPECT_EQ(view->screenText().find("^["), std::string::npos) << view->screenText();
    frame.closeAllTabs();
    frame.close();
}

// The help names every shortcut of the menus, in its list of keys.
TEST(Help, TheHelpListsEveryShortcut) {
    std::ifstream in(fs::path(QUORVEL_TEST_SOURCE_DIR) / ".." / "README.md");
    ASSERT_TRUE(in);
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    const auto start = readme.find("\n## Keyboard shortcuts\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    for (const auto& [action, accelerator] : MainMenu::accelerators()) {
        const auto label = acceleratorLabel(accelerator);
        EXPECT_NE(section.find(compose("`%1`", {label})), std::string::npos)
            << action << " " << label;
    }
}

// The desktop's default application for the help's kind of file opens it: here one that notes
// what it was given.
TEST(Help, TheInstalledHelpOpensInTheDefaultApplication) {
    test::TempDir folder;
    const auto help = folder / "README.md";
    std::ofstream(help) << "# Quorvel\n";
    const auto opened = folder / "opened";
    const fs::path applications = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(applications);
    const auto reader = applications / "quorvel-test-reader.desktop";
    std::ofstream(reader) << "[Desktop Entry]\nType=Application\nName=Test Reader\n"
                          << "Exec=sh -c 'echo \"$1\" > " << opened.string() << "' sh %f\n"
                          << "MimeType=text/markdown;text/plain;\n";
    const auto mimeapps = fs::path(g_get_user_config_dir()) / "mimeapps.list";
    fs::create_directories(mimeapps.parent_path());
    std::ofstream(mimeapps) << "[Default Applications]\n"
                            << "text/markdown=quorvel-test-reader.desktop\n"
                            << "text/plain=quorvel-test-reader.desktop\n";

    HelpViewer::show(test::sharedDelegate().application(), help);
    // The reader's line says which file it was given.
    EXPECT_TRUE(waitUntil([&] {
        return fs::exists(opened) && Glib::file_get_contents(opened) == help.string() + "\n";
    }));
    fs::remove(reader);
    fs::remove(mimeapps);
}

}  // namespace
}  // namespace quorvel
