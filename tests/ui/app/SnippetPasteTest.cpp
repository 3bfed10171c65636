/*
 * Tests that a snippet inserted through the root view reaches the program in the tab as a paste
 * rather than as typed commands. CommandTerminalView swaps the tab's login shell for a given
 * command with extra environment entries, and running() wraps it as the engine factory handed to a
 * WindowManager, so each tab that manager opens runs that command. One test drives an interactive
 * bash with bracketed paste switched on and checks that nothing runs before Return. The other runs
 * cat after the program turns on bracketed paste mode and checks that the snippet arrives between
 * the paste markers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UiHarness.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/ScreenWait.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::screenHolds;
using test::waitForScreen;
using test::waitWhileRunning;

// A local tab that runs the given command instead of the user's login shell.
class CommandTerminalView : public QuorvelTerminalView {
  public:
    // command must hold at least the program to run, because launchChild takes its first element
    // without checking.
    CommandTerminalView(FileDropHandler onFileDrop, std::vector<std::string> command,
                        std::vector<std::string> extraEnvironment)
        : QuorvelTerminalView(std::move(onFileDrop)),
          command_(std::move(command)),
          extraEnvironment_(std::move(extraEnvironment)) {}
    // The program, arguments and first optional passed in are ignored; only the environment and
    // working directory from the caller are kept, so the tab runs command_ wherever it would have
    // started its shell.
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        // A copy, so the caller's environment list is left as it was; the extras go after its
        // entries.
        auto withExtras = environment;
        withExtras.insert(withExtras.end(), extraEnvironment_.begin(), extraEnvironment_.end());
        // The first element is the program and the rest are its arguments, so an empty command_
        // would be undefined behaviour here.
        QuorvelTerminalView::launchChild(command_.front(), {command_.begin() + 1, command_.end()},
                                         withExtras, std::nullopt, workingDirectory);
    }

  private:
    std::vector<std::string> command_;
    std::vector<std::string> extraEnvironment_;
};

// Command and environment are captured by value, so every view the factory builds gets its own
// copies and the factory can outlive the caller's vectors.
TerminalEngineFactory running(std::vector<std::string> command,
                              std::vector<std::string> extraEnvironment = {}) {
    return [command, extraEnvironment](FileDropHandler onFileDrop) {
        return std::make_unique<CommandTerminalView>(std::move(onFileDrop), command,
                                                     extraEnvironment);
    };
}

// A snippet with line breaks lands on the shell's line and waits there for Return.
TEST(SnippetPaste, MultiLineSnippetRunsNothingUntilReturn) {
    test::TempDir dir;
    const auto inputrc = dir / "inputrc";
    // Readline turns on bracketed paste only through this setting, and INPUTRC below points bash
    // at this file, while --norc and --noprofile keep the user's own configuration out.
    std::ofstream(inputrc) << "set enable-bracketed-paste on\n";
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          running({"/bin/bash", "--norc", "--noprofile", "-i"},
                                  {"INPUTRC=" + inputrc.string(), "PS1=ready> "}));
    auto& controller = windows.openTab(nullptr);
    auto& session = controller.session();
    ASSERT_TRUE(waitForScreen(session, "ready> "));

    // Were the first line run at once, its output would be on the screen before the shell
    // shows the second line.
    const auto two = dir / "two";
    // The arithmetic means "ran-42" can only come from the command's output, never from the echoed
    // text of the snippet itself, which shows "$((6*7))".
    controller.rootView().insertSnippet("echo ran-$((6*7))\ntouch '" + two.string() + "'");
    // The second line's path on screen shows the whole snippet has been placed on the shell's
    // line.
    ASSERT_TRUE(waitForScreen(session, two.string()));
    EXPECT_FALSE(screenHolds(session, "ran-42")) << session.terminalView().screenText();
    EXPECT_FALSE(fs::exists(two));

    // A carriage return is what the Return key sends, so this runs both lines at once.
    session.terminalView().typeText("\r");
    EXPECT_TRUE(waitWhileRunning(
        session, [&] { return screenHolds(session, "ran-42") && fs::exists(two); }));
    session.close();
}

// A program that asked for bracketed pastes gets the snippet between the paste markers.
TEST(SnippetPaste, ArrivesInCatAsAPaste) {
    test::TempDir dir;
    const auto marker = dir / "ran";
    WindowManager windows(
        test::sharedContext(), test::sharedDelegate().application(),
        running({"/bin/sh", "-c", "printf 'cat ready\\033[?2004h\\n'; exec cat -v"}));
    auto& controller = windows.openTab(nullptr);
    auto& session = controller.session();
    ASSERT_TRUE(waitForScreen(session, "cat ready"));

    controller.rootView().insertSnippet("touch '" + marker.string() + "'");
    // Return only ends cat's line; cat echoes the snippet and never runs it, so the marker file
    // must stay absent.
    session.terminalView().typeText("\r");
    EXPECT_TRUE(waitForScreen(session, "^[[200~touch '" + marker.string() + "'^[[201~"));
    EXPECT_FALSE(fs::exists(marker));
    session.close();
}

}  // namespace
}  // namespace quorvel
