#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetPixels.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

// The file browser worked from the keyboard alone, in a window of its own (closed with the
// window manager): F6 into the list, arrows, Return, the Menu key, Alt+Up.
class FileBrowserKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        tab_ = &windows_.openTab(nullptr);
        ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*tab_, "ready> "); }));
        frame_ = windows_.keyFrame();
        ASSERT_TRUE(frame_ && test::focusWindow(*frame_));
    }

    // The shell changes into folder; the browser follows it.
    void cdInTerminal(const fs::path& folder) {
        tab_->session().terminalView().typeText("cd '" + folder.string() + "'\r");
        ASSERT_TRUE(waitUntil([&] {
            return browser().model().path() == fs::canonical(folder).string() &&
                   !browser().model().isLoading();
        }));
    }
    // F6 from the terminal, which has the keyboard first, puts it in the list.
    void enterListFromTerminal() {
        tab_->rootView().focusTerminal();
        test::pressKeys("F6");
        ASSERT_TRUE(waitUntil([&] { return keyboardIn(browser().table()); }));
    }
    bool showing(const std::string& folder) {
        return browser().model().path() == fs::canonical(folder).string() &&
               !browser().model().isLoading();
    }

    // Where the keyboard is: on a widget the window shows, inside area.
    bool keyboardIn(Gtk::Widget& area) {
        auto* focus = frame_->get_focus();
        return focus && focus->get_mapped() && (focus == &area || focus->is_ancestor(area));
    }
    bool keyboardInTerminal() {
        return keyboardIn(
            dynamic_cast<QuorvelTerminalView&>(tab_->session().terminalView()).widget());
    }
    // The name of the row that has the keyboard, or empty.
    std::string keyboardRowName() {
        const auto row = browser().table().keyboardRow();
        return row ? browser().table().rows()[*row].name : "";
    }

    FileBrowserView& browser() { return test::browserOf(*tab_); }

    test::TempDir dir_;
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           test::plainBash()};
    TerminalWindowController* tab_ = nullptr;
    TerminalFrameWindow* frame_ = nullptr;
};

// Return on an empty folder opens it and leaves the keyboard with the empty list, where every
// key still works: F6 and Shift+F6 go round the window's parts and back, Escape goes to the
// terminal, and Alt+Up back to the folder it came from.
TEST_F(FileBrowserKeys, AnEmptyFolderKeepsTheKeyboardInTheList) {
    std::ofstream(dir_ / "a-note.txt") << "a\n";
    fs::create_directories(dir_ / "empty");
    cdInTerminal(dir_.path());
    enterListFromTerminal();
    test::pressKeys("Down");
    ASSERT_TRUE(waitUntil([&] { return keyboardRowName() == "empty"; })) << keyboardRowName();
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return browser().overlayText() == "Empty Folder"; }));
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(keyboardIn(browser().table()));
    EXPECT_TRUE(test::drawsFocusRing(*frame_->get_focus())) << "the list shows it has the keys";

    test::pressKeys("x");
    test::pressKeys("F6");
    EXPECT_TRUE(waitUntil([&] { return frame_->get_focus() && !keyboardIn(browser()); }));
    EXPECT_TRUE(keyboardIn(*frame_));
    test::pressKeys("shift+F6");
    EXPECT_TRUE(waitUntil([&] { return keyboardIn(browser().table()); }));
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return keyboardInTerminal(); }));

    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return keyboardIn(browser().table()); }));
    // Up there, the folder is no longer where the keyboard left it.
    std::ofstream(dir_ / "0-new.txt") << "0\n";
    test::pressKeys("alt+Up");
    ASSERT_TRUE(waitUntil([&] { return showing(dir_.path()); }));
    EXPECT_TRUE(waitUntil([&] { return keyboardRowName() == "empty"; })) << keyboardRowName();
    test::pressKeys("Menu");
    ASSERT_TRUE(waitUntil([&] { return !browser().table().shownMenu().empty(); }));
    EXPECT_EQ(browser().model().selection(),
              std::set<std::string>{(fs::canonical(dir_.path()) / "empty").string()});
    test::pressKeys("Escape");
}

// After Return into a folder the keyboard is on its first row, and the Menu key and Shift+F10
// open that row's own menu (not the folder's), making it the selection as a right click does.
// Space previews the row with the keyboard.
TEST_F(FileBrowserKeys, TheMenuKeyActsOnTheRowWithTheKeyboard) {
    fs::create_directories(dir_ / "work" / "inner");
    std::ofstream(dir_ / "work" / "notes.txt") << "notes\n";
    cdInTerminal(dir_.path());
    enterListFromTerminal();
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return showing(dir_ / "work"); }));
    ASSERT_TRUE(waitUntil([&] { return keyboardRowName() == "inner"; })) << keyboardRowName();
    auto& table = browser().table();
    const std::vector<std::string> folderMenu = {
        "Open", "Insert Path in Terminal", "Copy Path", "-", "Properties", "-", "Refresh"};
    for (const char* key : {"Menu", "shift+F10"}) {
        test::pressKeys(key);
        ASSERT_TRUE(waitUntil([&] { return !table.shownMenu().empty(); })) << key;
        EXPECT_EQ(test::labels(table.shownMenu()), folderMenu) << key;
        EXPECT_EQ(browser().model().selection(),
                  std::set<std::string>{(fs::canonical(dir_.path()) / "work" / "inner").string()});
        test::pressKeys("Escape");
        ASSERT_TRUE(waitUntil([&] { return table.shownMenu().empty(); })) << key;
        ASSERT_TRUE(waitUntil([&] { return keyboardRowName() == "inner"; })) << key;
    }

    test::pressKeys("ctrl+Down");
    ASSERT_TRUE(waitUntil([&] { return keyboardRowName() == "notes.txt"; }));
    auto previewShown = [] {
        for (auto* window : Gtk::Window::list_toplevels())
            if (window->get_visible() &&
                window->get_title().raw().find("notes.txt") != std::string::npos)
                return true;
        return false;
    };
    test::pressKeys("space");
    EXPECT_TRUE(waitUntil(previewShown));
}

// Alt+Up goes up a folder, as in GNOME Files, from the list and from the panel's buttons; the
// Up button's tooltip names the key.
TEST_F(FileBrowserKeys, AltUpGoesUpAFolder) {
    fs::create_directories(dir_ / "a" / "b");
    std::ofstream(dir_ / "a" / "0-first.txt") << "0\n";
    cdInTerminal(dir_ / "a" / "b");
    auto* up = test::upButtonOf(browser());
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->get_tooltip_text().raw(), "Enclosing folder (Alt+Up)");

    enterListFromTerminal();
    test::pressKeys("alt+Up");
    ASSERT_TRUE(waitUntil([&] { return showing(dir_ / "a"); }));
    EXPECT_TRUE(waitUntil([&] { return keyboardRowName() == "b"; }));
    test::pressKeys("shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return keyboardIn(browser()) && !keyboardIn(browser().table()); }));
    test::pressKeys("alt+Up");
    EXPECT_TRUE(waitUntil([&] { return showing(dir_.path()); }));
}

// In a narrow window File Info takes the browser's place, and hiding the sidebar takes it
// away: the keyboard that was in the pane goes to the terminal, where what is typed next runs
// whole, rather than to the container GTK leaves it with, which shows nothing and drops keys.
TEST_F(FileBrowserKeys, APaneThatGoesAwayWithTheKeyboardGivesItToTheTerminal) {
    frame_->set_default_size(800, 600);
    ASSERT_TRUE(waitUntil([&] { return frame_->get_width() < 820 && frame_->sidebarFolded(); }));
    std::ofstream(dir_ / "a-note.txt") << "a\n";
    cdInTerminal(dir_.path());
    enterListFromTerminal();
    auto typedRuns = [&](const std::string& word) {
        test::typeText("echo " + word + "-$((6*7))\r");
        return waitUntil([&] { return test::screenHolds(*tab_, "\n" + word + "-42"); });
    };

    test::pressKeys("ctrl+shift+i");
    ASSERT_TRUE(waitUntil([&] {
        return tab_->rootView().fileInfoPlace().get_mapped() &&
               !tab_->rootView().fileBrowserPlace().get_mapped();
    }));
    EXPECT_TRUE(waitUntil([&] { return keyboardInTerminal(); }));
    EXPECT_TRUE(typedRuns("folded"));

    test::pressKeys("super+shift+ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return frame_->sidebar().get_mapped(); }));
    test::pressKeys("shift+F6");
    ASSERT_TRUE(waitUntil([&] { return keyboardIn(frame_->sidebar()); }));
    test::pressKeys("super+shift+ctrl+s");
    ASSERT_TRUE(waitUntil([&] { return !frame_->sidebar().get_mapped(); }));
    EXPECT_TRUE(waitUntil([&] { return keyboardInTerminal(); }));
    EXPECT_TRUE(typedRuns("hidden"));
}

}  // namespace
}  // namespace quorvel
