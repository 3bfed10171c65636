#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "FilesFixture.h"
#include "core/files/BrowserTerminalCd.h"
#include "core/terminal/TerminalSession.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Line = ShellPromptTracker::Line;
using test::waitUntil;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A bash with the shell integration: the browser knows when its line is empty.
class TerminalFollow : public ::testing::Test {
  protected:
    void SetUp() override {
        controller_ = &windows_.openTab(nullptr);
        ASSERT_TRUE(promptIsFresh()) << screen();
        ASSERT_NE(controller_->rootView().fileBrowserView(), nullptr);
        fs::create_directories(dir_ / "outer" / "inner");
        session().terminalView().typeText("cd '" + (dir_ / "outer" / "inner").string() + "'\r");
        ASSERT_TRUE(waitUntil([&] { return model().path() == folder("outer/inner"); }));
        ASSERT_TRUE(promptIsFresh());
    }

    TerminalSession& session() { return controller_->session(); }
    FileBrowserModel& model() { return test::browserOf(*controller_).model(); }
    std::string screen() { return session().terminalView().screenText(); }
    std::string folder(const std::string& relative) {
        return fs::canonical(dir_ / relative).string();
    }
    bool promptIsFresh() {
        return waitUntil([&] { return session().shellLine() == Line::freshPrompt; });
    }
    std::string shellDirectory() {
        std::error_code error;
        return fs::read_symlink(
                   "/proc/" + std::to_string(*session().terminalView().childProcessID()) + "/cwd",
                   error)
            .string();
    }
    Gtk::Button& upButton() {
        if (auto* up = test::upButtonOf(test::browserOf(*controller_))) return *up;
        throw std::runtime_error("no up button");
    }
    void clickUp() {
        auto& up = upButton();
        ASSERT_TRUE(test::clickWidget(up, up.get_width() / 2.0, up.get_height() / 2.0));
    }
    // What the user types next, with the real keyboard, runs alone.
    void typedRunsAlone(const std::string& word) {
        test::typeText("echo " + word + "-$((6*7))\r");
        ASSERT_TRUE(waitUntil([&] {
            return screen().find("\n" + word + "-42") != std::string::npos;
        })) << screen();
        EXPECT_EQ(screen().find("too many arguments"), std::string::npos) << screen();
    }

    test::TempDir dir_;
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           test::markedBash()};
    TerminalWindowController* controller_ = nullptr;
};

// At an empty prompt the cd runs, and leaves nothing on the line for the user's typing.
TEST_F(TerminalFollow, UpRunsItsCdAtAnEmptyPrompt) {
    ASSERT_TRUE(test::focusWindow(*windows_.keyFrame()));
    controller_->rootView().focusTerminal();
    clickUp();
    ASSERT_TRUE(waitUntil([&] { return shellDirectory() == folder("outer"); })) << screen();
    EXPECT_EQ(model().path(), folder("outer"));
    ASSERT_TRUE(promptIsFresh());
    typedRunsAlone("after");

    test::parkPointer();
}

// Ctrl+L redraws the same empty prompt: the cd still runs there, and the status says nothing.
TEST_F(TerminalFollow, UpRunsItsCdAfterCtrlL) {
    ASSERT_TRUE(test::focusWindow(*windows_.keyFrame()));
    controller_->rootView().focusTerminal();
    test::pressKeys("ctrl+l");
    EXPECT_EQ(session().shellLine(), Line::freshPrompt);
    clickUp();
    ASSERT_TRUE(waitUntil([&] { return shellDirectory() == folder("outer"); })) << screen();
    EXPECT_EQ(model().path(), folder("outer"));
    EXPECT_NE(model().statusMessage(),
              BrowserTerminalCd::statusText(BrowserTerminalCd::Outcome::notAtPrompt));
    ASSERT_TRUE(promptIsFresh());
    typedRunsAlone("after");
    test::parkPointer();
}

// With text on the line, a cd would join it: nothing is typed, the status says why, and the
// user's own line runs as they typed it.
TEST_F(TerminalFollow, UpTypesNothingOnALineThatHoldsText) {
    ASSERT_TRUE(test::focusWindow(*windows_.keyFrame()));
    controller_->rootView().focusTerminal();
    test::typeText("echo after-$((6*7))");
    ASSERT_TRUE(waitUntil([&] { return screen().find("echo after-") != std::string::npos; }));
    EXPECT_EQ(session().shellLine(), Line::busy);
    clickUp();
    ASSERT_TRUE(waitUntil([&] { return model().path() == folder("outer"); }));
    EXPECT_EQ(model().statusMessage(),
              BrowserTerminalCd::statusText(BrowserTerminalCd::Outcome::notAtPrompt));
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return screen().find("\nafter-42\n") != std::string::npos; }))
        << screen();
    EXPECT_EQ(shellDirectory(), folder("outer/inner"));
    EXPECT_EQ(occurrences(screen(), "cd "), 1u) << screen();
    test::parkPointer();
}

// Edit starts the editor at an empty prompt, and types nothing where the line holds text.
TEST_F(TerminalFollow, EditRunsTheEditorOnlyAtAnEmptyPrompt) {
    // An editor that notes what it was asked to open; the note appears whole, by a rename, so
    // that the test never reads it half written.
    const auto editors = dir_ / "editors";
    fs::create_directories(editors);
    const auto edited = (dir_ / "edited").string();
    std::ofstream(editors / "nano") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << edited
                                    << ".part' && mv '" << edited << ".part' '" << edited << "'\n";
    fs::permissions(editors / "nano", fs::perms::owner_all);
    session().terminalView().typeText("PATH='" + editors.string() + "':$PATH\r");
    std::ofstream(dir_ / "outer" / "inner" / "notes.txt") << "x";
    model().refresh(false);
    auto& table = test::browserOf(*controller_).table();
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table, "notes.txt") >= 0; }));
    ASSERT_TRUE(promptIsFresh());
    const auto notes = table.rows()[test::rowNamed(table, "notes.txt")];

    model().editInTerminal(notes);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "edited"); }));
    EXPECT_EQ(test::readFile(dir_ / "edited"), notes.id() + "\n");
    ASSERT_TRUE(promptIsFresh());

    // Text on the line would take the command as more of it: nothing is typed.
    fs::remove(dir_ / "edited");
    session().terminalView().typeText("echo left");
    ASSERT_TRUE(waitUntil([&] { return session().shellLine() == Line::busy; }));
    model().editInTerminal(notes);
    EXPECT_EQ(model().statusMessage(), FileBrowserModel::editRefusedText());
    session().terminalView().typeText("\r");
    ASSERT_TRUE(waitUntil([&] { return screen().find("\nleft\n") != std::string::npos; }))
        << screen();
    EXPECT_EQ(screen().find("leftnano"), std::string::npos) << screen();
    EXPECT_FALSE(fs::exists(dir_ / "edited"));
}

}  // namespace
}  // namespace quorvel
