/*
 * Tests how the terminal reads the shell integration's prompt and command marks, which arrive as
 * file URIs through the engine's current-file report, and what the session lets the program type
 * because of them. ShellPromptMark::parse turns a mark into a kind, a shell, a history-expansion
 * setting and a comment setting. ShellPromptTracker combines those marks with the input that was
 * sent to judge whether the shell's line is empty. TerminalSession, driven by a
 * RecordingTerminalEngine, exposes that judgement and uses it to gate runCommandAtPrompt, the
 * installer, the browser's cd and multi-line inserts. The engine records pasted and typed text
 * separately, so the tests check exactly what reached the shell.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/assistant/agent/TerminalRefusal.h"
#include "core/files/BrowserTerminalCd.h"
#include "core/terminal/LineInsert.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/ShellPromptMark.h"
#include "core/terminal/ShellPromptTracker.h"
#include "core/terminal/TerminalSession.h"
#include "support/RecordingTerminalEngine.h"

namespace quorvel {
namespace {

using test::RecordingTerminalEngine;
using History = ShellPromptMark::HistoryExpansion;
using Line = ShellPromptTracker::Line;

// Marks a bash prompt with the usual "!" history expansion and "#" comments on. Later tests emit
// the same mark with a different last part, such as 4242-2, for each new prompt.
constexpr const char* kBashPrompt = "file:///quorvel-shell/prompt/bash/!/c/4242-1";
// Sent by the integration before a command runs.
constexpr const char* kCommand = "file:///quorvel-shell/command";

// The history field is "!" for the usual characters, "x" for other characters and "-" for off. The
// comment field is "c" for on, "-" for off and "x" for another character. The rows below also show
// that a URI with a host, a letter outside these sets, "commandeer" and a capitalised shell name
// are all refused. The short form with no comment field is read for zsh but refused for fish.
TEST(ShellPromptMark, ReadsOnlyTheIntegrationsOwnReports) {
    using Comments = ShellPromptMark::Comments;
    const auto prompt = ShellPromptMark::parse(kBashPrompt);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(*prompt, (ShellPromptMark{ShellPromptMark::Kind::prompt, "bash", History::usual,
                                        Comments::on}));
    const std::pair<const char*, ShellPromptMark> marks[] = {
        {"file:///quorvel-shell/prompt/zsh/!/-/1-7",
         {ShellPromptMark::Kind::prompt, "zsh", History::usual, Comments::off}},
        {"file:///quorvel-shell/prompt/zsh/x/x/1-7",
         {ShellPromptMark::Kind::prompt, "zsh", History::otherCharacters,
          Comments::otherCharacter}},
        {"file:///quorvel-shell/prompt/fish/-/c/1-1",
         {ShellPromptMark::Kind::prompt, "fish", History::off, Comments::on}},
        {"file:///quorvel-shell/prompt/ksh/-/c/1-1",
         {ShellPromptMark::Kind::prompt, "ksh", History::off, Comments::on}},
        // An older integration told nothing of comments.
        {"file:///quorvel-shell/prompt/zsh/-/1-7",
         {ShellPromptMark::Kind::prompt, "zsh", History::off, Comments::unknown}},
    };
    for (const auto& [uri, mark] : marks) EXPECT_EQ(ShellPromptMark::parse(uri), mark) << uri;
    EXPECT_EQ(ShellPromptMark::parse(kCommand)->kind, ShellPromptMark::Kind::command);
    for (const char* other :
         {"file:///home/ann/report.txt", "file://host/quorvel-shell/command",
          "file:///quorvel-shell/prompt/fish/-/1-1", "file:///quorvel-shell/prompt/bash/?/c/1-1",
          "file:///quorvel-shell/prompt/bash/!/#/1-1", "file:///quorvel-shell/prompt/Bash/!/c/1",
          "file:///quorvel-shell/prompt/bash/!", "file:///quorvel-shell/commandeer"})
        EXPECT_FALSE(ShellPromptMark::parse(other)) << other;
}

// One step of what reaches the tracker: a mark, input in line mode or key by key, or the
// program's own command.
struct Step {
    // A reset step stands for a new child process. An unknownShell step is a prompt mark from ksh.
    enum Kind { prompt, command, lineInput, keyInput, programCommand, reset, unknownShell } kind;
    std::string text = {};
};

// Each sequence runs its steps on a new tracker and names the line state expected at the end.
struct Sequence {
    const char* what;
    std::vector<Step> steps;
    Line line;
};

// Worked traces from the table: a key at a prompt makes the line busy. Text typed in line mode
// while a command runs waits in the shell, so the next prompt is busy. If that text ends in
// Return, it runs on its own and the next prompt is fresh. Ctrl+C in line mode drops it. Keys sent
// during a command go to the program, so the next prompt is fresh. A second prompt mark in a row
// does not clear text typed ahead.
TEST(ShellPromptTracker, CallsALineEmptyOnlyWhenNothingCanBeOnIt) {
    const ShellPromptMark prompt{ShellPromptMark::Kind::prompt, "bash", History::usual,
                                 ShellPromptMark::Comments::on};
    // A command mark carries no shell or settings.
    const ShellPromptMark command{ShellPromptMark::Kind::command, {}, {}};
    using S = Step;
    const Sequence sequences[] = {
        {"no marks", {{S::keyInput, "ls\r"}}, Line::unknown},
        {"a prompt", {{S::prompt}}, Line::freshPrompt},
        {"a key at the prompt", {{S::prompt}, {S::keyInput, "l"}}, Line::busy},
        {"a command runs", {{S::prompt}, {S::keyInput, "ls\r"}, {S::command}}, Line::busy},
        {"the next prompt",
         {{S::prompt}, {S::keyInput, "ls\r"}, {S::command}, {S::prompt}},
         Line::freshPrompt},
        {"an empty Return", {{S::prompt}, {S::keyInput, "\r"}, {S::prompt}}, Line::freshPrompt},
        {"Ctrl+C at the prompt",
         {{S::prompt}, {S::keyInput, "abc\x03"}, {S::prompt}},
         Line::freshPrompt},
        {"a continued line", {{S::prompt}, {S::keyInput, "echo one \\\r"}}, Line::busy},
        {"text typed ahead while a command ran",
         {{S::prompt},
          {S::keyInput, "sleep 9\r"},
          {S::command},
          {S::lineInput, "rm -"},
          {S::prompt}},
         Line::busy},
        {"a whole line typed ahead runs on its own",
         {{S::command}, {S::lineInput, "ls\r"}, {S::prompt}},
         Line::freshPrompt},
        {"Ctrl+C flushes what was typed ahead",
         {{S::command}, {S::lineInput, "rm -"}, {S::lineInput, "\x03"}, {S::prompt}},
         Line::freshPrompt},
        {"a program reading keys takes them",
         {{S::command}, {S::keyInput, "jjq"}, {S::prompt}},
         Line::freshPrompt},
        {"typed after Return before the command started",
         {{S::prompt}, {S::keyInput, "ls\rfoo"}, {S::command}, {S::prompt}},
         Line::busy},
        {"a shell that marks twice",
         {{S::command}, {S::lineInput, "x"}, {S::prompt}, {S::prompt}},
         Line::busy},
        {"the program's command", {{S::prompt}, {S::programCommand}}, Line::programCommand},
        {"the program's command starts",
         {{S::prompt}, {S::programCommand}, {S::command}},
         Line::programCommand},
        {"the program's command is done",
         {{S::prompt}, {S::programCommand}, {S::command}, {S::prompt}},
         Line::freshPrompt},
        {"the user typed while it ran",
         {{S::prompt}, {S::programCommand}, {S::command}, {S::keyInput, "x"}},
         Line::busy},
        {"a new child", {{S::prompt}, {S::reset}}, Line::unknown},
        // A line editor redraws its line on Ctrl+L; a shell reading in line mode takes it as
        // text.
        {"Ctrl+L at an empty prompt", {{S::prompt}, {S::keyInput, "\x0c\x0c"}}, Line::freshPrompt},
        {"Ctrl+L, then a key",
         {{S::prompt}, {S::keyInput, "\x0c"}, {S::keyInput, "l"}},
         Line::busy},
        {"a key, then Ctrl+L", {{S::prompt}, {S::keyInput, "l\x0c"}}, Line::busy},
        {"Ctrl+L in line mode", {{S::prompt}, {S::lineInput, "\x0c"}}, Line::busy},
        // Ctrl+D on an empty line ends the shell, or leaves it at the same prompt.
        {"Ctrl+D at an empty prompt", {{S::prompt}, {S::keyInput, "\x04"}}, Line::freshPrompt},
        {"Ctrl+D in line mode", {{S::prompt}, {S::lineInput, "\x04\x04"}}, Line::freshPrompt},
        {"Ctrl+D after a key",
         {{S::prompt}, {S::keyInput, "l"}, {S::keyInput, "\x04"}},
         Line::busy},
        {"Ctrl+D, then a key", {{S::prompt}, {S::keyInput, "\x04x"}}, Line::busy},
        {"Ctrl+L while a command runs",
         {{S::prompt},
          {S::keyInput, "sleep 9\r"},
          {S::command},
          {S::lineInput, "\x0c"},
          {S::prompt}},
         Line::busy},
        {"the prompt of a shell the program cannot read",
         {{S::prompt}, {S::unknownShell}},
         Line::unknown},
        {"its command runs", {{S::unknownShell}, {S::command}}, Line::busy},
        {"a known shell's prompt after it",
         {{S::unknownShell}, {S::command}, {S::prompt}},
         Line::freshPrompt},
    };
    // A new tracker for each sequence keeps any sequence from leaking state into the next.
    for (const auto& sequence : sequences) {
        ShellPromptTracker tracker;
        for (const auto& step : sequence.steps) {
            switch (step.kind) {
                case Step::prompt:
                    tracker.marked(prompt);
                    break;
                case Step::command:
                    tracker.marked(command);
                    break;
                case Step::lineInput:
                case Step::keyInput:
                    // The second argument says whether the input was sent in line mode rather than
                    // key by key.
                    tracker.inputSent(step.text, step.kind == Step::lineInput);
                    break;
                case Step::programCommand:
                    // The command is sent as keys, and the tracker is then told it was the
                    // program's own. The line stays programCommand until the next prompt, unless
                    // the user types meanwhile.
                    tracker.inputSent("cd /srv\r", false);
                    tracker.programTypedCommand();
                    break;
                case Step::reset:
                    tracker.reset();
                    break;
                case Step::unknownShell:
                    // ksh is not read by the program, so its prompt leaves the line unknown,
                    // though its command mark still makes the line busy.
                    tracker.marked({ShellPromptMark::Kind::prompt, "ksh", History::off,
                                    ShellPromptMark::Comments::on});
                    break;
            }
        }
        EXPECT_EQ(tracker.line(), sequence.line) << sequence.what;
    }
}

// Each test gets a new session. engine_ is handed to the factory by address and is the engine the
// session drives. changes counts the session's shell-line change signals.
class SessionPrompt : public ::testing::Test {
  protected:
    void SetUp() override {
        session_ = TerminalSession::create(nullptr, RecordingTerminalEngine::factory(&engine_));
        changes_ = session_->signal_shell_line_changed().connect([this] { ++changes; });
    }
    std::shared_ptr<TerminalSession> session_;
    RecordingTerminalEngine* engine_ = nullptr;
    ScopedConnection changes_;
    int changes = 0;
};

// Trace: with no mark, nothing runs. After a bash prompt, the command is pasted and Return is
// typed separately, the line turns programCommand, and a second run is refused. A user key makes
// the line busy, which refuses a run even though atShellPrompt stays true. The five changes are
// unknown→fresh, →programCommand, →fresh, →busy and →unknown; the command mark during the
// program's own command changes nothing.
TEST_F(SessionPrompt, RunsACommandOnlyAtAFreshPrompt) {
    EXPECT_FALSE(session_->runCommandAtPrompt("cd /srv"));
    engine_->emitCurrentFile(kBashPrompt);
    EXPECT_EQ(session_->shellLine(), Line::freshPrompt);
    EXPECT_TRUE(session_->atShellPrompt());
    EXPECT_EQ(session_->shellPrompt()->shell, "bash");

    EXPECT_TRUE(session_->runCommandAtPrompt("cd /srv"));
    EXPECT_EQ(engine_->pasted, "cd /srv");
    EXPECT_EQ(engine_->typed, "\r");
    EXPECT_EQ(session_->shellLine(), Line::programCommand);
    EXPECT_FALSE(session_->runCommandAtPrompt("cd /tmp"));
    EXPECT_FALSE(session_->atShellPrompt());
    engine_->emitCurrentFile(kCommand);
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/c/4242-2");
    EXPECT_EQ(session_->shellLine(), Line::freshPrompt);

    engine_->emitInput("x");
    EXPECT_EQ(session_->shellLine(), Line::busy);
    EXPECT_TRUE(session_->atShellPrompt());
    EXPECT_FALSE(session_->runCommandAtPrompt("cd /tmp"));
    EXPECT_EQ(engine_->pasted, "cd /srv");

    engine_->emitProcessEnded(0);
    EXPECT_EQ(session_->shellLine(), Line::unknown);
    EXPECT_EQ(changes, 5);
}

// What the program types at a prompt must read as shown in the shell that marked it.
TEST_F(SessionPrompt, RunsOnlyWhatTheMarkedShellReadsAsShown) {
    // Each row pairs a prompt's settings with a command and says whether it may run. With zsh
    // comments off, "!!" after "#" would be read, so the command is refused. fish reads
    // backslashes inside single quotes differently. dash is refused "$'…'". ksh is refused
    // everything.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"zsh/!/-", "true # ; !!", false}, {"zsh/!/c", "true # ; !!", true},
        {"bash/!/c", "true # ; !!", true}, {"fish/-/c", "echo 'a\\'", false},
        {"dash/-/c", "echo 'a\\'", true},  {"dash/-/c", "echo $'it\\'s'", false},
        {"ksh/-/c", "ls", false},
    };
    int count = 0;
    for (const auto& [shell, command, runs] : cases) {
        engine_->pasted.clear();
        // A new prompt mark, with its own last part, starts each case.
        engine_->emitCurrentFile(std::string("file:///quorvel-shell/prompt/") + shell + "/1-" +
                                 std::to_string(++count));
        EXPECT_EQ(session_->runCommandAtPrompt(command), runs) << shell << ": " << command;
        EXPECT_EQ(engine_->pasted, runs ? command : "") << shell << ": " << command;
        // A command mark after each case means the next prompt mark starts from a command that
        // ran.
        engine_->emitCurrentFile(kCommand);
    }
    // The agent is told which shell it cannot type into; its prompt is still a prompt, where
    // nothing is typed with Return.
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/ksh/-/c/1-98");
    // The line is unknown for a ksh prompt, yet it still counts as a prompt, and the refusal text
    // given to the agent names the shell.
    EXPECT_EQ(session_->shellLine(), Line::unknown);
    EXPECT_TRUE(session_->atShellPrompt());
    const auto refusal = TerminalRefusal::beforeAsking(*session_, "ls");
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->forModel.find("runs ksh"), std::string::npos) << refusal->forModel;

    // The browser's cd is quoted as fish reads it (its single quotes take "\\" as "\"); a
    // line break, which dash can't be given in a typed line, is not typed at all.
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/fish/-/c/1-99");
    engine_->pasted.clear();
    // Both callbacks are unused in this part.
    BrowserTerminalCd cd([](const std::string&) {}, [](BrowserTerminalCd::Outcome) {});
    EXPECT_EQ(cd.follow(*session_, "/srv/a\\"), BrowserTerminalCd::Outcome::ran);
    // Quoted for fish, the path's one backslash is typed as two inside the single quotes.
    EXPECT_EQ(engine_->pasted, "cd '/srv/a\\\\'");
    engine_->emitCurrentFile(kCommand);
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/dash/-/c/1-100");
    engine_->pasted.clear();
    // A line break cannot be typed for dash, so the cd is reported unreadable, nothing is pasted,
    // and the line stays fresh.
    EXPECT_EQ(cd.follow(*session_, "/srv/a\nb"), BrowserTerminalCd::Outcome::unreadable);
    EXPECT_EQ(engine_->pasted, "");
    EXPECT_EQ(session_->shellLine(), Line::freshPrompt);
}

// The shell integration's installer runs only at an empty prompt; a shell that marks no
// prompts yet (the usual case) or a busy line gets it without Return, for the user to run.
TEST_F(SessionPrompt, InstallerRunsOnlyAtAnEmptyPrompt) {
    // typeInstall always pastes the command, but types Return only at a fresh prompt. The three
    // cases are no mark yet, a busy line, and a fresh prompt.
    const auto command = ShellIntegration::installCommand();
    ShellIntegration::typeInstall(*session_);
    EXPECT_EQ(engine_->pasted, command);
    EXPECT_EQ(engine_->typed, "");

    engine_->pasted.clear();
    engine_->emitCurrentFile(kBashPrompt);
    engine_->emitInput("ls");
    ShellIntegration::typeInstall(*session_);
    EXPECT_EQ(engine_->pasted, command);
    EXPECT_EQ(engine_->typed, "");

    engine_->pasted.clear();
    engine_->emitCurrentFile(kCommand);
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/c/4242-2");
    ShellIntegration::typeInstall(*session_);
    EXPECT_EQ(engine_->pasted, command);
    EXPECT_EQ(engine_->typed, "\r");
}

// The browser's cd runs at an empty prompt, waits behind its own command (the newest folder
// winning), and gives up where the user typed meanwhile.
TEST_F(SessionPrompt, BrowserCdRunsAtAnEmptyPromptOrAfterItsOwnCommand) {
    using Outcome = BrowserTerminalCd::Outcome;
    // typed records each folder the cd actually typed. gaveUp records the outcome when a waiting
    // cd is abandoned.
    std::vector<std::string> typed;
    std::vector<Outcome> gaveUp;
    BrowserTerminalCd cd([&](const std::string& folder) { typed.push_back(folder); },
                         [&](Outcome outcome) { gaveUp.push_back(outcome); });
    EXPECT_EQ(cd.follow(*session_, "/srv"), Outcome::promptUnknown);
    engine_->emitCurrentFile(kBashPrompt);
    EXPECT_EQ(cd.follow(*session_, "/srv"), Outcome::ran);
    EXPECT_EQ(engine_->pasted, "cd /srv");
    // The cd's own "cd /srv" is still the line's command, so later folders wait. Only the newest,
    // "/srv/a b", runs at the next prompt, and "/srv/a" is dropped.
    EXPECT_EQ(cd.follow(*session_, "/srv/a"), Outcome::waiting);
    EXPECT_EQ(cd.follow(*session_, "/srv/a b"), Outcome::waiting);
    engine_->emitCurrentFile(kCommand);
    EXPECT_EQ(engine_->pasted, "cd /srv");
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/c/4242-2");
    // Both cds have been pasted back to back, each followed by its own typed Return.
    EXPECT_EQ(engine_->pasted, "cd /srvcd '/srv/a b'");
    EXPECT_EQ(typed, (std::vector<std::string>{"/srv", "/srv/a b"}));

    EXPECT_EQ(cd.follow(*session_, "/tmp"), Outcome::waiting);
    // A user key while the cd waits makes it give up with notAtPrompt.
    engine_->emitInput("l");
    EXPECT_EQ(gaveUp, std::vector<Outcome>{Outcome::notAtPrompt});
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/c/4242-3");
    EXPECT_EQ(cd.follow(*session_, "/tmp"), Outcome::ran);
    // Cancelling after "/tmp" already ran types nothing at the next prompt: three folders and
    // three Returns in all.
    cd.cancel();
    engine_->emitCurrentFile("file:///quorvel-shell/prompt/bash/!/c/4242-4");
    EXPECT_EQ(typed.size(), 3u);
    EXPECT_EQ(engine_->typed, "\r\r\r");
}

// Blank runs at either end are dropped when they hold a line break, and an end without one is kept
// as it is. So "ls " keeps its space and "\n\n  ls -la" keeps its indent, while inner line breaks
// stay.
TEST(LineInsert, DropsLineBreaksAtTheEndsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"df -h\n", "df -h"}, {"df -h \r\n \n", "df -h"}, {"\n\n  ls -la", "  ls -la"},
        {"ls ", "ls "},       {"a\nb\n", "a\nb"},         {" \n\t\n", ""},
    };
    for (const auto& [text, editable] : cases)
        EXPECT_EQ(LineInsert::editableText(text), editable) << text;
}

// A program that takes a paste as keys would run every line but the last as it arrives.
TEST_F(SessionPrompt, SeveralLinesAskFirstWhereAPasteComesAsKeys) {
    // Without bracketed paste, a multi-line insert asks first, in an alert that Return cancels.
    // Cancelling pastes nothing, and pasteAndRun pastes the trimmed text. A single line is pasted
    // at once with its final line break removed. Once the engine reports bracketed paste, no
    // question is asked.
    std::vector<AlertCompletion> asked;
    ScopedConnection alerts = session_->signal_alert_requested().connect(
        [&](const AlertText& alert, const AlertCompletion& done) {
            EXPECT_EQ(alert, LineInsert::severalLinesAlert());
            EXPECT_TRUE(alert.returnCancels);
            asked.push_back(done);
        });
    LineInsert::insert(*session_, "df -h\n");
    EXPECT_EQ(engine_->pasted, "df -h");
    engine_->pasted.clear();

    LineInsert::insert(*session_, "cd /srv\nls\n");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(engine_->pasted, "");
    asked.back()(LineInsert::cancel);
    EXPECT_EQ(engine_->pasted, "");
    LineInsert::insert(*session_, "cd /srv\nls\n");
    ASSERT_EQ(asked.size(), 2u);
    asked.back()(LineInsert::pasteAndRun);
    EXPECT_EQ(engine_->pasted, "cd /srv\nls");

    engine_->pasted.clear();
    engine_->bracketedPaste = true;
    LineInsert::insert(*session_, "cd /srv\nls\n");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(engine_->pasted, "cd /srv\nls");
}

}  // namespace
}  // namespace quorvel
