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
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/tab/Tab.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/ScreenWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Line = ShellPromptTracker::Line;
using test::waitUntil;

// A local tab that runs the given shell instead of the user's login shell.
class ShellTerminalView : public QuorvelTerminalView {
  public:
    ShellTerminalView(FileDropHandler onFileDrop, std::vector<std::string> command)
        : QuorvelTerminalView(std::move(onFileDrop)), command_(std::move(command)) {}
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        auto withPrompt = environment;
        withPrompt.push_back("PS1=ready> ");
        QuorvelTerminalView::launchChild(command_.front(), {command_.begin() + 1, command_.end()},
                                         withPrompt, std::nullopt, workingDirectory);
    }

  private:
    std::vector<std::string> command_;
};

TerminalEngineFactory running(std::vector<std::string> command) {
    return [command](FileDropHandler onFileDrop) {
        return std::make_unique<ShellTerminalView>(std::move(onFileDrop), command);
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
    void open(std::vector<std::string> shell) {
        windows_ = std::make_unique<WindowManager>(
            test::sharedContext(), test::sharedDelegate().application(), running(std::move(shell)));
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
