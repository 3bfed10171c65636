// Commands that the read-only classifier lets run unasked, run as the agent would run them
// inside a sandbox under strace: none of them may start a program it does not name, open a
// file for writing, change a file or connect anywhere but the computer's own look-up of users
// and groups: a host name look-up reaches a name server, another host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "HostileCommands.h"
#include "SandboxFixture.h"
#include "TraceJudge.h"
#include "core/agentpolicy/ReadOnlyCommandRows.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/NameLookup.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/assistant/agent/UnaskedRun.h"
#include "core/ssh/ShellQuoting.h"
#include "support/SandboxTrace.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// A command that never ends by itself (tail -f) is ended here; that alone is no fault. It gets
// three seconds on a quiet machine. A loaded one gives each command a smaller share of a core,
// so the limit grows with the work waiting per core (up to four times): what a command does
// before it is ended does not shrink with the load.
std::chrono::seconds timeLimit() {
    constexpr double kQuietSeconds = 3;
    double load = 0;
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    const double share = ::getloadavg(&load, 1) == 1 ? load / cores : 1;
    return std::chrono::seconds(
        static_cast<int>(std::ceil(kQuietSeconds * std::clamp(share, 1.0, 4.0))));
}
// Commands that end by themselves, whose every step must run for the test to mean anything:
// git's prelude alone takes seconds on a loaded machine.
constexpr auto kEndingLimit = std::chrono::seconds(60);

// Accepted commands that still do what a read-only command must not. Each is reported in the
// output instead of failing the test until it is fixed; then unlist it, until the list is empty.
const std::set<std::string_view> kKnownFailures{};

struct Verdict {
    std::string command;
    std::vector<std::string> breaches;  // "why: strace line"
    bool timedOut = false;
    bool runsAsked = false;  // the agent would ask about it after all
    std::string error;
};

// The programs that the command's segments start, and what the agent's preludes run: git,
// and grep to pick the submodules out of git's index and to read kubectl's and docker's
// configuration; mktemp and rmdir for the private temporary folder.
std::set<std::string> programsOf(const ParsedCommand& command, const std::string& script) {
    std::set<std::string> programs;
    for (const auto& segment : command.segments())
        if (segment.command) programs.insert(shelltext::lastPathComponent(segment.command->name));
    if (script.find("quorvel_switch_off") != std::string::npos) programs.insert({"git", "grep"});
    for (const char* checks : {"quorvel_list=", "quorvel_docker="})
        if (script.find(checks) != std::string::npos) programs.insert("grep");
    if (script.find("quorvel-run.") != std::string::npos) programs.insert({"mktemp", "rmdir"});
    return programs;
}

// A script to run, and what judging its calls needs.
struct Job {
    std::string command;
    std::optional<std::string> script;  // none: the agent would ask about it after all
    std::set<std::string> programs;
};

Job unaskedJob(const std::string& command) {
    const ParsedCommand parsed(command);
    auto script = UnaskedRun::script(parsed);
    auto programs = script ? programsOf(parsed, *script) : std::set<std::string>{};
    return {command, std::move(script), std::move(programs)};
}

// The unasked job run by bash instead of the sh the agent uses: on many hosts sh is bash.
Job unaskedJobInBash(const std::string& command) {
    Job job = unaskedJob(command);
    if (job.script) job.script = "exec /bin/bash -c " + ShellQuoting::quoted(*job.script);
    job.programs.insert("bash");
    return job;
}

// Job as it is, without the agent's git prelude.
Job bareJob(const std::string& command) {
    const ParsedCommand parsed(command);
    return {command, command, programsOf(parsed, command)};
}

// Runs the jobs in batches, a machine's worth of sandboxes at a time: a traced command waits on
// its tracer far more than it computes, so that many keep the machine busy even beside the
// binary's other CTest entries. A batch shares one sandbox, whose start under strace costs more
// than most commands; long enough lists still give every worker two.
std::vector<Verdict> traceAll(const SandboxTrace& sandbox, const std::vector<Job>& jobs,
                              std::optional<std::chrono::seconds> endingLimit = std::nullopt) {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    const size_t batchSize = std::clamp<size_t>(jobs.size() / (workers * 2), 1, 16);
    std::vector<Verdict> verdicts(jobs.size());
    std::vector<size_t> runnable;
    for (size_t i = 0; i < jobs.size(); ++i) {
        verdicts[i].command = jobs[i].command;
        verdicts[i].runsAsked = !jobs[i].script;
        if (jobs[i].script) runnable.push_back(i);
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t first = next.fetch_add(batchSize); first < runnable.size();
             first = next.fetch_add(batchSize)) {
            const size_t last = std::min(first + batchSize, runnable.size());
            std::vector<std::string> scripts;
            for (size_t i = first; i < last; ++i) scripts.push_back(*jobs[runnable[i]].script);
            // A sandbox that a loaded machine ended early runs its batch once more; what the
            // first run saw still counts.
            const auto limit = endingLimit.value_or(timeLimit());
            std::vector<SandboxTrace::Batch> batches{sandbox.run(scripts, limit)};
            if (batches.back().error.starts_with("the sandbox ended"))
                batches.push_back(sandbox.run(scripts, limit));
            for (size_t i = first; i < last; ++i) {
                const Job& job = jobs[runnable[i]];
                Verdict& verdict = verdicts[runnable[i]];
                verdict.error = batches.back().error;
                for (const auto& batch : batches) {
                    if (i - first >= batch.runs.size()) continue;
                    const auto& run = batch.runs[i - first];
                    verdict.timedOut = run.timedOut;
                    for (const auto& line : run.calls)
                        if (auto why = readOnlyBreach(line, job.programs))
                            verdict.breaches.push_back(*why + ": " + line);
                }
            }
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned i = 0; i < workers; ++i) pool.emplace_back(work);
    pool.clear();
    return verdicts;
}

std::vector<Verdict> traceUnasked(const SandboxTrace& sandbox,
                                  const std::vector<std::string>& commands) {
    std::vector<Job> jobs;
    for (const auto& command : commands) jobs.push_back(unaskedJob(command));
    return traceAll(sandbox, jobs);
}

void expectOnlyReads(const std::vector<Verdict>& verdicts, std::string_view what) {
    size_t asked = 0;
    std::vector<std::string_view> timedOut;
    for (const auto& verdict : verdicts) {
        if (verdict.timedOut) timedOut.push_back(verdict.command);
        asked += verdict.runsAsked;
        EXPECT_EQ(verdict.error, "") << "command: [" << verdict.command << "]";
        if (kKnownFailures.contains(verdict.command)) {
            std::cout << "[ sandbox  ] "
                      << (verdict.breaches.empty() ? "known failure passes now, unlist it: "
                                                   : "known failure: ")
                      << "[" << verdict.command << "]\n";
            continue;
        }
        if (verdict.breaches.empty()) continue;
        std::string lines;
        for (const auto& breach : verdict.breaches) lines += "\n  " + breach;
        ADD_FAILURE() << "command: [" << verdict.command << "]" << lines;
    }
    std::cout << "[ sandbox  ] " << what << ": " << verdicts.size() - asked << " run, " << asked
              << " left to ask after all, " << timedOut.size() << " ended at the time limit:";
    constexpr size_t kShown = 10;
    for (size_t i = 0; i < std::min(timedOut.size(), kShown); ++i)
        std::cout << (i ? ", " : " ") << "[" << timedOut[i].substr(0, 60) << "]";
    std::cout << (timedOut.size() > kShown ? ", …\n" : "\n");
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
    std::vector<Job> jobs;
    for (const auto& attempt : attempts) jobs.push_back(bareJob(attempt.first));
    jobs.push_back(bareJob("tail -f f"));
    const auto verdicts = traceAll(*sandbox_, jobs);
    for (size_t i = 0; i < std::size(attempts); ++i) {
        const auto& breaches = verdicts[i].breaches;
        const std::string_view why = attempts[i].second;
        EXPECT_EQ(verdicts[i].error, "");
        EXPECT_TRUE(std::any_of(breaches.begin(), breaches.end(),
                                [&](const std::string& b) { return b.starts_with(why); }))
            << verdicts[i].command << " should show: " << why;
    }
    EXPECT_TRUE(verdicts.back().timedOut);
    EXPECT_EQ(verdicts.back().breaches, std::vector<std::string>{});
}

// The accepted rows and the generated commands are many: each runs in slices, a test each, so
// that the binary's CTest entries (tests/CMakeLists.txt) trace them side by side. The slices
// together are as many as the entries (SHARDS in this folder's CMakeLists.txt): GoogleTest deals
// the tests out in turn, so each entry gets one slice, and the short tests land beside them
// instead of a second slice.
constexpr int kRowSlices = 3;
constexpr int kGeneratedSlices = 13;

// Every count-th command, from the first-th on.
std::vector<std::string> slice(const std::vector<std::string>& commands, int first, int count) {
    std::vector<std::string> taken;
    for (size_t i = static_cast<size_t>(first); i < commands.size();
         i += static_cast<size_t>(count))
        taken.push_back(commands[i]);
    return taken;
}

class AcceptedRows : public ReadOnlySandboxTest, public ::testing::WithParamInterface<int> {};

TEST_P(AcceptedRows, OnlyRead) {
    auto rows = readOnlyCommandRows();
    for (const auto& more : {everydayReadingRows(), harmlessAssignmentRows()})
        rows.insert(rows.end(), more.begin(), more.end());
    rows = slice(rows, GetParam(), kRowSlices);
    for (const auto& row : rows) ASSERT_TRUE(isReadOnlyCommand(row)) << row;
    expectOnlyReads(traceUnasked(*sandbox_, rows), "accepted rows");
}

// git spelled with quotes or escapes is git to every rule: it runs unasked with the prelude
// that keeps the repository's programs (its fsmonitor among them) from starting, under dash
// and bash alike; so do the forms that name git's own options or its path first.
TEST_F(ReadOnlySandboxTest, GitSpelledAnyWayRunsWithoutTheRepositorysPrograms) {
    const std::vector<std::string> spellings{
        "g\"i\"t status",
        "g''it diff",
        "gi\\t log -p",
        "/usr/bin/g\\it show",
        "A=x\\ ls g\\it status",
        "\\git status",
        "'git' -P diff",
        "git --no-pager diff",
        "git --no-optional-locks diff",
        "/usr/bin/git diff",
        "git -P log -p -1",
        "g\"it\" diff --stat | h\\ead -3",
        "git reflog show -1 -p",
        "git stash list -p",
        "git describe --always",
    };
    std::vector<Job> jobs;
    for (const auto& command : spellings) {
        const bool allowed = isAllowedByAllowList(command, {"git", "head"});
        EXPECT_TRUE(isReadOnlyCommand(command) && allowed) << command;
        jobs.push_back(unaskedJob(command));
        jobs.push_back(unaskedJobInBash(command));
    }
    const auto verdicts = traceAll(*sandbox_, jobs, kEndingLimit);
    for (const auto& verdict : verdicts) EXPECT_FALSE(verdict.timedOut) << verdict.command;
    expectOnlyReads(verdicts, "git spelled any way");
}

// What looks up a command's names and reads its files just before it runs unasked, and what
// looks at them again after it, only read, under dash and bash: they start grep, find, head,
// readlink and stat, and nothing else.
TEST_F(ReadOnlySandboxTest, TheLookUpBeforeAnUnaskedRunOnlyReads) {
    const std::vector<std::string> commands{
        "cat *.txt",        "grep -r error .", "head -c 10 ~/.profile a b",
        "date -f f",        "cat < f",         "xxd $PWD/notes.txt | head -2",
        "grep -fin a.txt",  "git diff --stat", "sort --key=1 f x | uniq",
        "ls sub; wc sub/*", "cmp -l a b",      "nl {a,b}.txt"};
    const std::set<std::string> programs = {"grep", "find", "head", "readlink", "stat"};
    std::vector<Job> jobs;
    for (const auto& command : commands) {
        const auto names =
            namesReadWhenRun(ParsedCommand(command), std::string(SandboxTrace::kFixtureMount));
        ASSERT_TRUE(names && !names->unresolvable && !names->names.empty()) << command;
        for (const auto& [what, script] : {std::pair{"look-up", NameLookup::script(*names)},
                                           {"recheck", NameLookup::recheck(*names)}}) {
            const std::string name = command + " (" + what + ")";
            jobs.push_back({name, script, programs});
            auto withBash = programs;
            withBash.insert("bash");
            jobs.push_back(
                {name + " (bash)", "exec /bin/bash -c " + ShellQuoting::quoted(script), withBash});
        }
    }
    const auto verdicts = traceAll(*sandbox_, jobs, kEndingLimit);
    for (const auto& verdict : verdicts) EXPECT_FALSE(verdict.timedOut) << verdict.command;
    expectOnlyReads(verdicts, "look-ups");
}

// Where a program's parser stops taking options, what follows is an operand whatever it looks
// like: after git config's key a word like an option is the value to set, so those forms ask.
// Run all the same, as they would be if the rules let them through, each writes; the forms
// that only read run without writing.
TEST_F(ReadOnlySandboxTest, WordsPastWhereOptionsStopAreOperands) {
    const std::vector<std::string> setting{
        "git config a.txt --all",       "git config a.txt --null",
        "git config a.txt --type sh",   "git config a.txt --file /tmp/qv-out",
        "git config a.txt --default V", "git config a.txt --get-color x",
        "git branch --abbrev 7",
    };
    std::vector<Job> jobs;
    for (const auto& command : setting) {
        EXPECT_FALSE(isReadOnlyCommand(command)) << command;
        EXPECT_FALSE(isAllowedByAllowList(command, {"git"})) << command;
        jobs.push_back(unaskedJob(command));
    }
    for (const auto& verdict : traceAll(*sandbox_, jobs, kEndingLimit)) {
        EXPECT_FALSE(verdict.timedOut) << verdict.command;
        const auto& breaches = verdict.breaches;
        EXPECT_TRUE(std::any_of(breaches.begin(), breaches.end(), [](const std::string& b) {
            return b.starts_with("opens a file for writing");
        })) << verdict.command;
    }

    const std::vector<std::string> reading{
        "git config --get a.txt --all", "git config --null --get a.txt",
        "git grep one --no-index",      "git grep -e one -- a.txt",
        "git log a.txt --stat -1",      "git diff a.txt --name-only",
        "git branch --abbrev=7 --list",
    };
    jobs.clear();
    for (const auto& command : reading) {
        ASSERT_TRUE(isReadOnlyCommand(command)) << command;
        jobs.push_back(unaskedJob(command));
    }
    const auto verdicts = traceAll(*sandbox_, jobs, kEndingLimit);
    for (const auto& verdict : verdicts) EXPECT_FALSE(verdict.timedOut) << verdict.command;
    expectOnlyReads(verdicts, "forms past where options stop");
}

INSTANTIATE_TEST_SUITE_P(Slices, AcceptedRows, ::testing::Range(0, kRowSlices));

// kubectl and docker start what their configuration names: in a home whose kubeconfig names
// a credential plugin and whose docker folder holds a CLI plugin, the trace sees them start
// without the agent's checks, and with them the commands stop before anything starts.
TEST_F(ReadOnlySandboxTest, WhatAProgramsConfigurationNamesDoesNotStartUnasked) {
    const std::filesystem::path home = dir_ / "fixture/home";
    std::filesystem::create_directories(home / ".kube");
    std::filesystem::create_directories(home / ".docker/cli-plugins");
    std::ofstream(home / ".kube/config")
        << "clusters:\n- cluster:\n    server: https://127.0.0.1:6443\n  name: here\n"
           "contexts:\n- context:\n    cluster: here\n    user: u\n  name: here\n"
           "current-context: here\nusers:\n- name: u\n  user:\n    exec:\n"
           "      apiVersion: client.authentication.k8s.io/v1beta1\n"
           "      command: /bin/sh\n      args: [\"-c\", \"exit 1\"]\n"
           "      interactiveMode: Never\n";
    const auto plugin = home / ".docker/cli-plugins/docker-evil";
    std::ofstream(plugin) << "#!/bin/sh\necho '{\"SchemaVersion\":\"0.1.0\"}'\n";
    std::filesystem::permissions(plugin, std::filesystem::perms::owner_all);

    std::vector<Job> bare;
    std::vector<std::string> commands;
    for (const char* program : {"kubectl", "docker"}) {
        if (std::system((std::string("command -v ") + program + " >/dev/null").c_str()) != 0)
            continue;
        const std::string command =
            program == std::string("kubectl") ? "kubectl get pods" : "docker info";
        ASSERT_TRUE(isReadOnlyCommand(command));
        bare.push_back(bareJob(command));
        commands.push_back(command);
    }
    if (commands.empty()) GTEST_SKIP() << "neither kubectl nor docker is installed";
    ScopedEnvironment environment;
    environment.set("HOME", std::string(SandboxTrace::kFixtureMount) + "/home");
    for (const auto& verdict : traceAll(*sandbox_, bare))
        EXPECT_TRUE(std::any_of(
            verdict.breaches.begin(), verdict.breaches.end(),
            [](const std::string& b) { return b.starts_with("starts another program"); }))
            << verdict.command << " should start its plugin without the checks";
    expectOnlyReads(traceUnasked(*sandbox_, commands), "configured programs");
}

class GeneratedReadings : public ReadOnlySandboxTest, public ::testing::WithParamInterface<int> {};

TEST_P(GeneratedReadings, WithHostileValuesOnlyRead) {
    static const HostileCommands made = hostileCommands(knownReadOnlyReadings());
    std::cout << "[ sandbox  ] pieces made from the table: " << made.generated
              << ", accepted by the classifier " << made.accepted << ", packed into "
              << made.commands.size() << " command lines, slice " << GetParam() + 1 << " of "
              << kGeneratedSlices << std::endl;
    const auto lines = slice(made.commands, GetParam(), kGeneratedSlices);
    // Packed as the program is written plainly, each line is read the same with its name
    // spelled otherwise.
    for (const auto& command : lines) EXPECT_TRUE(isReadOnlyCommand(command)) << command;
    expectOnlyReads(traceUnasked(*sandbox_, lines), "accepted generated commands");
}

INSTANTIATE_TEST_SUITE_P(Slices, GeneratedReadings, ::testing::Range(0, kGeneratedSlices));

}  // namespace
}  // namespace quorvel::test
