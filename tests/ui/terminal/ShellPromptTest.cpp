#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/AppContext.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/tab/Tab.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/ScreenWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Line = ShellPromptTracker::Line;
using test::waitUntil;

// A local tab that runs the given shell instead of the user's login shell, with these
// variables besides the program's few.
class ShellTerminalView : public QuorvelTerminalView {
  public:
    ShellTerminalView(FileDropHandler onFileDrop, std::vector<std::string> command,
                      std::vector<std::string> variables)
        : QuorvelTerminalView(std::move(onFileDrop)),
          command_(std::move(command)),
          variables_(std::move(variables)) {}
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        auto withPrompt = environment;
        withPrompt.push_back("PS1=ready> ");
        withPrompt.insert(withPrompt.end(), variables_.begin(), variables_.end());
        QuorvelTerminalView::launchChild(command_.front(), {command_.begin() + 1, command_.end()},
                                         withPrompt, std::nullopt, workingDirectory);
    }

  private:
    std::vector<std::string> command_;
    std::vector<std::string> variables_;
};

TerminalEngineFactory running(std::vector<std::string> command,
                              std::vector<std::string> variables = {}) {
    return [command, variables](FileDropHandler onFileDrop) {
        return std::make_unique<ShellTerminalView>(std::move(onFileDrop), command, variables);
    };
}

std::shared_ptr<ToolRun> lastRun(const AgentSession& agent) {
    for (auto it = agent.transcript().rbegin(); it != agent.transcript().rend(); ++it)
        if (it->run) return it->run;
    return nullptr;
}

// A tab whose shell runs in the test's folder, with an agent conversation for it.
class ShellPrompt : public ::testing::Test {
  protected:
    void open(std::vector<std::string> shell, std::vector<std::string> variables = {}) {
        if (controller_) session().close();
        controller_ = nullptr;
        windows_.reset();
        windows_ = std::make_unique<WindowManager>(test::sharedContext(),
                                                   test::sharedDelegate().application(),
                                                   running(std::move(shell), std::move(variables)));
        controller_ = &windows_->openTab(nullptr);
        agent_ = controller_->tab().agent([this] { return windows_->openSessions(); },
                                          windows_->context().settings());
    }
    TerminalSession& session() { return controller_->session(); }
    // The shell's prompt comes back after its last command.
    bool readyAgain() {
        return waitUntil([&] { return session().shellLine() == Line::freshPrompt; });
    }

    // run_in_terminal as the model asks for it; approved as asked when the user is asked.
    struct Outcome {
        bool asked = false;
        std::optional<ToolResult> result;
        std::shared_ptr<ToolRun> run;
    };
    Outcome runInTerminal(const std::string& command) {
        Outcome outcome;
        agent_->handleToolUse("toolu_" + std::to_string(++calls_), "run_in_terminal",
                              JSONValue::object({{"command", JSONValue(command)}}),
                              [&](ToolResult result) { outcome.result = std::move(result); });
        if (const auto request = agent_->pendingApproval()) {
            outcome.asked = true;
            request->resolve(ApprovalDecision::approve(command));
        }
        outcome.run = lastRun(*agent_);
        return outcome;
    }

    // A shell whose prompts are marked, in the test's folder, with the prompt "ready> ": bash,
    // zsh and fish through the shell integration, dash through its prompt as an integration
    // of its own would mark it. False when the shell is not installed.
    bool openMarked(const std::string& shell) {
        const auto folder = dir_.path().string();
        if (shell == "bash") {
            std::ofstream(dir_ / "bashrc")
                << "PS1='ready> '\nset -o ignoreeof\ncd '" << folder << "'\n"
                << ShellIntegration::snippet() << "\n";
            open({"/bin/bash", "--rcfile", (dir_ / "bashrc").string(), "-i"});
        } else if (shell == "zsh") {
            if (!fs::exists("/usr/bin/zsh")) return false;
            std::ofstream(dir_ / ".zshrc")
                << "PS1='ready> '\nsetopt ignore_eof\ncd '" << folder << "'\n"
                << ShellIntegration::snippet() << "\n";
            open({"/usr/bin/zsh", "-d", "-i"}, {"ZDOTDIR=" + folder});
        } else if (shell == "fish") {
            if (!fs::exists("/usr/bin/fish")) return false;
            std::ofstream(dir_ / "quorvel.fish") << ShellIntegration::fishSnippet() << "\n";
            open({"/usr/bin/fish", "--no-config", "-i", "-C",
                  "function fish_prompt; echo -n 'ready> '; end; source " + folder +
                      "/quorvel.fish; cd " + folder});
        } else {
            std::ofstream(dir_ / "env") << "e=$(printf '\\033') b=$(printf '\\007')\n"
                                        << "PS1=\"${e}]6;file:///quorvel-shell/prompt/dash/-/c/"
                                           "\\$\\$-\\$((q+=1))${b}ready> \"\ncd '"
                                        << folder << "'\n";
            open({"/bin/dash", "-i"}, {"ENV=" + (dir_ / "env").string()});
        }
        return true;
    }
    // The user's own line, typed as if on the keyboard and run.
    void userRuns(const std::string& command) {
        session().terminalView().typeText(command + "\r");
        ASSERT_TRUE(readyAgain()) << session().terminalView().screenText();
    }
    void focusTerminal() {
        ASSERT_TRUE(test::focusWindow(*windows_->keyFrame()));
        controller_->rootView().focusTerminal();
    }

    void TearDown() override {
        if (controller_) session().close();
    }

    test::TempDir dir_;
    std::unique_ptr<WindowManager> windows_;
    TerminalWindowController* controller_ = nullptr;
    std::shared_ptr<AgentSession> agent_;
    int calls_ = 0;
};

// The shell integration marks bash's prompts; what the model asks to type goes in only as a
// whole command, at an empty prompt.
TEST_F(ShellPrompt, RunInTerminalTypesIntoARealBashOnlyAtAnEmptyPrompt) {
    // After the system's start-up file, which sets a prompt of its own.
    std::ofstream(dir_ / "rc") << "PS1='ready> '\ncd '" << dir_.path().string() << "'\n"
                               << ShellIntegration::snippet() << "\n";
    open({"/bin/bash", "--rcfile", (dir_ / "rc").string(), "-i"});
    ASSERT_TRUE(readyAgain()) << session().terminalView().screenText();
    EXPECT_EQ(session().shellPrompt()->history, ShellPromptMark::HistoryExpansion::usual);

    auto ran = runInTerminal("touch ran");
    EXPECT_TRUE(ran.asked);
    ASSERT_TRUE(ran.result);
    EXPECT_FALSE(ran.result->isError) << ran.result->content;
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir_ / "ran"); }));
    ASSERT_TRUE(readyAgain());

    // History expansion would have made this echo the last command.
    auto echoed = runInTerminal("echo sheet-said: !!");
    EXPECT_FALSE(echoed.asked);
    ASSERT_TRUE(echoed.result);
    EXPECT_TRUE(echoed.result->isError);
    EXPECT_EQ(echoed.run->state().kind(), ToolRun::State::Kind::failed);
    EXPECT_EQ(session().shellLine(), Line::freshPrompt) << "nothing was typed";

    // A continued line would take the typed command as its next words.
    session().terminalView().typeText("echo one \\\r");
    ASSERT_TRUE(test::waitForScreen(session(), "one \\\n> "));
    auto joined = runInTerminal("touch two");
    EXPECT_TRUE(joined.asked);
    ASSERT_TRUE(joined.result);
    EXPECT_TRUE(joined.result->isError);
    session().terminalView().typeText("end\r");
    ASSERT_TRUE(test::waitForScreen(session(), "one end"));
    ASSERT_TRUE(readyAgain());

    // An open here-document would take it as a line of the file.
    session().terminalView().typeText("cat > f <<EOF\r");
    ASSERT_TRUE(test::waitForScreen(session(), "<<EOF\n> "));
    auto swallowed = runInTerminal("touch three");
    ASSERT_TRUE(swallowed.result);
    EXPECT_TRUE(swallowed.result->isError);
    session().terminalView().typeText("EOF\r");
    ASSERT_TRUE(readyAgain());
    EXPECT_EQ(test::readFile(dir_ / "f"), "");
    EXPECT_FALSE(fs::exists(dir_ / "two"));
    EXPECT_FALSE(fs::exists(dir_ / "three"));
}

// dash marks no prompts: nothing is known of its line, and nothing is typed.
TEST_F(ShellPrompt, AShellWithoutMarksGetsNothingTyped) {
    open({"/bin/dash", "-i"});
    ASSERT_TRUE(test::waitForScreen(session(), "ready> "));
    EXPECT_EQ(session().shellLine(), Line::unknown);
    auto outcome = runInTerminal("touch '" + (dir_ / "ran").string() + "'");
    EXPECT_FALSE(outcome.asked);
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.result->isError);
    EXPECT_EQ(outcome.run->state().kind(), ToolRun::State::Kind::failed);
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Each shell reads the line by its own rules: what it would not run as shown is not typed
// (zsh takes "#" literally and would run the last command again for "!!"), and what it
// would is typed and runs.
TEST_F(ShellPrompt, EachShellGetsOnlyWhatItReadsAsShown) {
    const std::pair<const char*, const char*> traps[] = {
        {"bash", "ls |&"},
        {"zsh", "true # ; !!"},
        {"dash", "echo $'it\\'s'"},
        {"fish", "echo 'a\\'"},
    };
    for (const auto& [shell, trap] : traps) {
        if (!openMarked(shell)) continue;
        SCOPED_TRACE(shell);
        ASSERT_TRUE(readyAgain()) << session().terminalView().screenText();
        EXPECT_EQ(session().shellPrompt()->shell, shell);
        fs::remove(dir_ / "log");
        userRuns("echo first >> log");

        auto refused = runInTerminal(trap);
        ASSERT_TRUE(refused.result);
        EXPECT_TRUE(refused.result->isError) << refused.result->content;
        EXPECT_EQ(session().shellLine(), Line::freshPrompt) << "nothing was typed";

        auto typed = runInTerminal("echo typed >> log");
        ASSERT_TRUE(typed.result);
        EXPECT_FALSE(typed.result->isError) << typed.result->content;
        ASSERT_TRUE(readyAgain());
        ASSERT_TRUE(waitUntil([&] { return test::readFile(dir_ / "log") == "first\ntyped\n"; }))
            << test::readFile(dir_ / "log") << session().terminalView().screenText();
    }
}

// Ctrl+L, a resize and `clear` redraw the prompt, and so does Ctrl+D where the shell is told
// to ignore it: it is the same empty one, and a command typed there runs alone. A shell that
// reads in line mode (dash) takes Ctrl+L as text.
TEST_F(ShellPrompt, ARedrawnPromptIsStillEmpty) {
    for (const char* shell : {"bash", "zsh", "fish", "dash"}) {
        if (!openMarked(shell)) continue;
        SCOPED_TRACE(shell);
        ASSERT_TRUE(readyAgain()) << session().terminalView().screenText();
        focusTerminal();
        test::pressKeys("ctrl+l");
        if (std::string(shell) == "dash") {
            EXPECT_EQ(session().shellLine(), Line::busy);
            continue;
        }
        EXPECT_EQ(session().shellLine(), Line::freshPrompt);
        if (std::string(shell) != "fish") {
            test::pressKeys("ctrl+d");
            EXPECT_EQ(session().shellLine(), Line::freshPrompt);
        }
        auto* view = dynamic_cast<QuorvelTerminalView*>(&session().terminalView());
        ASSERT_NE(view, nullptr);
        const auto [columns, rows] = view->gridSize();
        view->setGridSize(columns - 7, rows - 2);
        EXPECT_EQ(session().shellLine(), Line::freshPrompt);
        fs::remove(dir_ / "log");
        ASSERT_TRUE(session().runCommandAtPrompt("echo alone >> log"));
        ASSERT_TRUE(readyAgain());
        userRuns("clear");
        EXPECT_EQ(session().shellLine(), Line::freshPrompt);
        ASSERT_TRUE(session().runCommandAtPrompt("echo again >> log"));
        ASSERT_TRUE(readyAgain());
        EXPECT_TRUE(waitUntil([&] { return test::readFile(dir_ / "log") == "alone\nagain\n"; }))
            << test::readFile(dir_ / "log") << session().terminalView().screenText();
    }
    test::parkPointer();
}

// The screen's last line that holds text.
std::string lastLine(const std::string& screen) {
    const auto end = screen.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const auto start = screen.rfind('\n', end);
    return screen.substr(start == std::string::npos ? 0 : start + 1,
                         end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// The lines after the echo row, up to the cursor's: the prompt the user types at stands right
// below the row.
std::vector<std::string> linesAfter(const std::string& screen, const std::string& row) {
    const auto at = screen.rfind(row);
    if (at == std::string::npos) return {};
    std::vector<std::string> lines;
    std::size_t start = screen.find('\n', at);
    while (start != std::string::npos) {
        const auto end = screen.find('\n', start + 1);
        lines.push_back(screen.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The agent's row goes in above the prompt, which keeps what is typed on it: on a screen with
// room, on a full one, and above a line that wraps.
TEST_F(ShellPrompt, AgentRowsStandAboveThePromptBeingTypedAt) {
    ASSERT_TRUE(openMarked("bash"));
    ASSERT_TRUE(readyAgain()) << session().terminalView().screenText();
    auto& view = session().terminalView();
    const auto [columns, rows] = dynamic_cast<QuorvelTerminalView&>(view).gridSize();
    const std::string longWord(static_cast<std::size_t>(columns) + 10, 'w');
    struct Case {
        const char* what;
        std::string before;  // run first
        std::string typed;   // then left on the line
    };
    const Case cases[] = {
        {"room below", "", "echo typed-$((6*7))"},
        {"a full screen", "seq 1 " + std::to_string(rows * 2), "echo typed-$((6*7))"},
        {"a wrapping line", "", "echo " + longWord},
    };
    int round = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        if (!item.before.empty()) userRuns(item.before);
        view.typeText(item.typed);
        ASSERT_TRUE(waitUntil([&] {
            return lastLine(view.screenText()) == "ready> " + item.typed;
        })) << view.screenText();
        const std::string row = "\u25b6 df -h " + std::to_string(++round) + " \u2014 exit 0";
        view.writeLineAbove(
            AgentTexts::echoLine("df -h " + std::to_string(round), "%1 \u2014 exit 0"));
        ASSERT_TRUE(test::waitForScreen(session(), row));
        EXPECT_EQ(linesAfter(view.screenText(), row),
                  std::vector<std::string>{"ready> " + item.typed})
            << view.screenText();
        // The shell's line is where it was: Return runs it, its output comes below.
        userRuns("");
        const auto output = item.typed == "echo " + longWord ? longWord : "typed-42";
        EXPECT_EQ(linesAfter(view.screenText(), row),
                  (std::vector<std::string>{"ready> " + item.typed, output, "ready> "}))
            << view.screenText();
    }
}

}  // namespace
}  // namespace quorvel
