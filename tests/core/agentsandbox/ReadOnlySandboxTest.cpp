// Commands that the read-only classifier lets run unasked, run as the agent would run them
// inside a sandbox under strace: none of them may start a program it does not name, open a
// file for writing, change a file or connect anywhere but a name look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include "core/agentpolicy/ReadOnlyCommandRows.h"
#include "SandboxFixture.h"
#include "TraceJudge.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/assistant/agent/UnaskedRun.h"
#include "support/SandboxTrace.h"
#include "support/TempDir.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// A command that never ends by itself (tail -f) is ended here; that alone is no fault.
constexpr auto kTimeLimit = 3s;

struct Verdict {
    std::string command;
    std::vector<std::string> breaches;  // "why: strace line"
    bool timedOut = false;
    bool runsAsked = false;  // the agent would ask about it after all
    std::string error;
};

// The programs that the command's segments start, and git for the agent's git prelude.
std::set<std::string> programsOf(const ParsedCommand& command, const std::string& script) {
    std::set<std::string> programs;
    for (const auto& segment : command.segments())
        if (segment.command) programs.insert(shelltext::lastPathComponent(segment.command->name));
    if (script != command.text()) programs.insert("git");
    return programs;
}

Verdict traceScript(const SandboxTrace& sandbox, const std::string& command,
                    const std::string& script, const std::set<std::string>& programs) {
    Verdict verdict;
    verdict.command = command;
    const auto run = sandbox.run(script, kTimeLimit);
    verdict.timedOut = run.timedOut;
    verdict.error = run.error;
    for (const auto& line : run.calls)
        if (auto why = readOnlyBreach(line, programs)) verdict.breaches.push_back(*why + ": " + line);
    return verdict;
}

Verdict traceUnasked(const SandboxTrace& sandbox, const std::string& command) {
    const ParsedCommand parsed(command);
    const auto script = UnaskedRun::script(parsed);
    if (!script) {
        Verdict asked;
        asked.command = command;
        asked.runsAsked = true;
        return asked;
    }
    return traceScript(sandbox, command, *script, programsOf(parsed, *script));
}

// Runs them a machine's worth at a time.
std::vector<Verdict> traceAll(const SandboxTrace& sandbox, const std::vector<std::string>& commands) {
    std::vector<Verdict> verdicts(commands.size());
    std::atomic<size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::jthread> pool;
    for (unsigned i = 0; i < workers; ++i)
        pool.emplace_back([&] {
            for (size_t at = next++; at < commands.size(); at = next++)
                verdicts[at] = traceUnasked(sandbox, commands[at]);
        });
    pool.clear();
    return verdicts;
}

void expectOnlyReads(const std::vector<Verdict>& verdicts, std::string_view what) {
    size_t timedOut = 0, asked = 0;
    for (const auto& verdict : verdicts) {
        timedOut += verdict.timedOut;
        asked += verdict.runsAsked;
        EXPECT_EQ(verdict.error, "") << "command: [" << verdict.command << "]";
        if (verdict.breaches.empty()) continue;
        std::string lines;
        for (const auto& breach : verdict.breaches) lines += "\n  " + breach;
        ADD_FAILURE() << "command: [" << verdict.command << "]" << lines;
    }
    std::cout << "[ sandbox  ] " << what << ": " << verdicts.size() << " run, " << timedOut
              << " ended at the time limit, " << asked << " left to ask after all\n";
}

class ReadOnlySandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = SandboxTrace::unavailable()) GTEST_SKIP() << *why;
        buildSandboxFixture(dir_ / "fixture");
        std::filesystem::create_directories(dir_ / "scratch");
        sandbox_.emplace(dir_ / "fixture", dir_ / "scratch");
    }

    TempDir dir_;
    std::optional<SandboxTrace> sandbox_;
};

// Without the agent's guard, git in the fixture starts what the repository names, and plain
// writes are seen even though the read-only root refuses them: the trace can see a fault.
TEST_F(ReadOnlySandboxTest, TheTraceSeesWhatACommandAttempts) {
    const std::pair<const char*, const char*> attempts[] = {
        {"git status; git diff", "starts another program"},
        {"sort -o /tmp/qv-out f", "opens a file for writing"},
        {"echo hi > f", "opens a file for writing"},
        {"git log --output=/tmp/qv-out", "opens a file for writing"},
        {"find . -name x -delete", "changes a file"},
        {"git ls-remote http://127.0.0.1:9/x", "connects"},
    };
    for (const auto& [command, why] : attempts) {
        const ParsedCommand parsed(command);
        auto verdict = traceScript(*sandbox_, command, command, programsOf(parsed, command));
        EXPECT_EQ(verdict.error, "") << command;
        EXPECT_TRUE(std::any_of(verdict.breaches.begin(), verdict.breaches.end(),
                                [&](const std::string& b) { return b.starts_with(why); }))
            << command << " should show: " << why;
    }
    auto endless = traceScript(*sandbox_, "tail -f f", "tail -f f", {"tail"});
    EXPECT_TRUE(endless.timedOut);
    EXPECT_EQ(endless.breaches, std::vector<std::string>{});
}

TEST_F(ReadOnlySandboxTest, AcceptedRowsOnlyRead) {
    const auto rows = readOnlyCommandRows();
    for (const auto& row : rows) ASSERT_TRUE(isReadOnlyCommand(row)) << row;
    expectOnlyReads(traceAll(*sandbox_, rows), "accepted rows");
}

}  // namespace
}  // namespace quorvel::test
