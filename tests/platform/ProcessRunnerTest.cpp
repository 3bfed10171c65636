#include <glibmm.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ProcessRunner.h"
#include "support/GoAhead.h"
#include "support/MainLoopUntil.h"
#include "support/ProcessFacts.h"
#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
#include "support/WaitLimit.h"

using namespace quorvel;
using quorvel::test::runMainLoopUntil;
using namespace std::chrono_literals;

namespace {

ProcessRunner::Result sh(const std::string& script,
                         const CancellationToken& token = CancellationToken(),
                         const std::optional<std::string>& input = std::nullopt) {
    return ProcessRunner::run("/bin/sh", {"-c", script}, token, input);
}

bool appears(const std::filesystem::path& file) {
    return test::TreeWatch(file.parent_path()).waitUntil([&] {
        return std::filesystem::exists(file);
    });
}

bool ends(pid_t pid) { return test::processesEnd({pid}, test::kWaitLimit); }

// A command's first step: it writes its shell's pid to file, whole or not at all.
std::string writesPidTo(const std::filesystem::path& file) {
    return "echo $$ > '" + file.string() + ".new' && mv '" + file.string() + ".new' '" +
           file.string() + "'; ";
}

pid_t pidIn(const std::filesystem::path& file) {
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

}  // namespace

TEST(ProcessRunnerTest, StatusAndBothOutputsArrive) {
    auto quiet = sh("exit 0");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.standardOutput, "");
    EXPECT_EQ(quiet.standardError, "");

    auto failing = sh("printf x >&2; exit 3");
    EXPECT_EQ(failing.status, 3);
    EXPECT_EQ(failing.standardOutput, "");
    EXPECT_EQ(failing.standardError, "x");
}

TEST(ProcessRunnerTest, ArgumentsReachTheProgramWithoutAShell) {
    auto result = ProcessRunner::run("/usr/bin/printf", {"%s|", "a b", "$(id)", "'q'", ""},
                                     CancellationToken());
    EXPECT_EQ(result.standardOutput, "a b|$(id)|'q'||");
}

TEST(ProcessRunnerTest, ChildSeesThisProcessEnvironment) {
    test::ScopedEnvironment variables;
    variables.set("QUORVEL_RUNNER_PROBE", "value with blanks");
    EXPECT_EQ(sh("printf %s \"$QUORVEL_RUNNER_PROBE\"").standardOutput, "value with blanks");
}

TEST(ProcessRunnerTest, MissingProgramFailsWithTheSpawnError) {
    try {
        ProcessRunner::run("/nonexistent/program", {}, CancellationToken());
        FAIL() << "expected a launch error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(ProcessRunnerTest, CancelledBeforeLaunchStartsNothing) {
    test::TempDir dir;
    CancellationToken token;
    token.cancel();
    auto marker = dir / "launched";
    EXPECT_THROW(sh("touch '" + marker.string() + "'", token), CancelledError);
    // A child started anyway would either have touched the file by now or still be there
    // (running, or ended and not yet collected).
    EXPECT_FALSE(std::filesystem::exists(marker));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "this process has a child";
}

TEST(ProcessRunnerTest, CancelAfterLaunchTerminatesAndReturnsTheEnding) {
    test::TempDir dir;
    CancellationToken token;
    auto started = std::chrono::steady_clock::now();
    auto canceller = test::cancelOnceExists(token, dir / "pid");
    // exec: the shell becomes sleep, which dies of SIGTERM.
    auto result = sh(writesPidTo(dir / "pid") + "exec sleep 60", token);
    canceller.join();
    EXPECT_GT(pidIn(dir / "pid"), 0) << "cancelled before the launch";
    EXPECT_EQ(result.status, SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "sleep ran to its end";
}

TEST(ProcessRunnerTest, StandardInputIsTheNullDeviceByDefault) {
    auto result = sh("cat; echo done");
    EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(ProcessRunnerTest, StandardInputPayloadIsFedWhileOutputIsDrained) {
    std::string payload;
    for (int i = 0; payload.size() < 5'000'000; ++i) payload += std::to_string(i) + "\n";
    auto result = ProcessRunner::run("/bin/cat", {}, CancellationToken(), payload);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, payload);

    // A child that never reads its input neither blocks the run nor kills this process.
    auto ignoring = sh("exit 4", CancellationToken(), payload);
    EXPECT_EQ(ignoring.status, 4);
}

TEST(ProcessRunnerTest, LargeOutputOnBothPipesArrivesCompleteAndInOrder) {
    auto result = sh("seq 1 300000; seq 1 300000 >&2");
    std::ostringstream expected;
    for (int i = 1; i <= 300000; ++i) expected << i << "\n";
    EXPECT_EQ(result.standardOutput, expected.str());
    EXPECT_EQ(result.standardError, expected.str());
}

// A child that writes without end costs neither memory nor time: the run keeps what came up
// to the limit and ends the child; below the limit nothing changes.
TEST(ProcessRunnerTest, OutputPastTheLimitEndsTheRun) {
    const std::size_t limit = 256 * 1024;
    struct Case {
        std::string script;
        bool cut;
    };
    const std::vector<Case> cases{
        {"yes line", true},
        {"while :; do echo err >&2; done", true},
        {"(yes out &); yes err >&2", true},
        {"head -c 1000 /dev/zero", false},
    };
    for (const auto& c : cases) {
        const auto result = ProcessRunner::run("/bin/sh", {"-c", c.script}, CancellationToken(),
                                               std::nullopt, ProcessRunner::Group::ended, limit);
        EXPECT_EQ(result.outputCut, c.cut) << c.script;
        EXPECT_LE(result.standardOutput.size() + result.standardError.size(), limit) << c.script;
        if (c.cut) {
            EXPECT_GT(result.standardOutput.size() + result.standardError.size(), limit / 2);
        } else {
            EXPECT_EQ(result.standardOutput.size(), 1000u);
        }
    }
    EXPECT_EQ(ProcessRunner::run("/bin/sh", {"-c", "yes | head -c 300000"}, CancellationToken())
                  .standardOutput.size(),
              300000u);
}

TEST(ProcessRunnerTest, GrandchildHoldingOutputOpenKeepsTheRunWaiting) {
    auto started = std::chrono::steady_clock::now();
    auto result = sh("(sleep 0.5; echo late) & echo early");
    EXPECT_EQ(result.standardOutput, "early\nlate\n");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms);
}

TEST(ProcessRunnerTest, CancelledRunDoesNotWaitLongForAGrandchildsPipe) {
    test::TempDir dir;
    CancellationToken token;
    auto canceller = test::cancelOnceExists(token, dir / "pid");
    auto started = std::chrono::steady_clock::now();
    auto result =
        sh("sleep 30 & echo started; " + writesPidTo(dir / "pid") + "exec sleep 60", token);
    canceller.join();
    EXPECT_EQ(result.status, SIGTERM);
    EXPECT_EQ(result.standardOutput, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the run waited for the pipe";
}

TEST(ProcessRunnerTest, AsyncFormDeliversOnTheMainThread) {
    std::optional<ProcessRunner::Result> delivered;
    auto mainThread = std::this_thread::get_id();
    auto task = ProcessRunner::runAsync(
        "/bin/sh", {"-c", "echo hi"},
        [&](ProcessRunner::Result result) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            delivered = result;
        },
        [](std::exception_ptr) { FAIL(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->standardOutput, "hi\n");
}

TEST(ProcessRunnerTest, CancellingTheAsyncTaskEndsTheChild) {
    test::TempDir dir;
    auto pidFile = dir / "pid";
    bool delivered = false;
    auto task = ProcessRunner::runAsync(
        "/bin/sh", {"-c", writesPidTo(pidFile) + "exec sleep 60"},
        [&](ProcessRunner::Result) { delivered = true; },
        [&](std::exception_ptr) { delivered = true; });
    ASSERT_TRUE(appears(pidFile));
    const pid_t pid = pidIn(pidFile);
    ASSERT_GT(pid, 0);
    task.cancel();
    EXPECT_TRUE(ends(pid));
    // The cancelled run ended before this one started: its delivery would come first.
    std::optional<ProcessRunner::Result> later;
    auto next = ProcessRunner::runAsync(
        "/bin/true", {}, [&](ProcessRunner::Result result) { later = result; },
        [](std::exception_ptr) { FAIL(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return later.has_value(); }));
    EXPECT_FALSE(delivered);
    // The runner has reaped the terminated child: its pid is gone.
    EXPECT_NE(::kill(pid, 0), 0);
}

namespace {

// The live (not zombie) children of a process, from /proc.
std::vector<pid_t> liveChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto text = test::readFile(entry.path() / "stat");
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
    }
    return children;
}

bool alive(pid_t pid) {
    const auto text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace

// A time limit or a cancel must end what the command started too, not only the shell.
TEST(ProcessRunnerTest, CancelEndsEveryProcessTheChildStarted) {
    test::TempDir dir;
    auto pidFile = dir / "pid";
    CancellationToken token;
    // Written by the shell itself (no mv beside the sleeps), in one write: whole once it ends
    // with its line break.
    std::thread run(
        [&] { sh("sleep 300 & sleep 300 & echo $$ > '" + pidFile.string() + "'; wait", token); });
    const bool started = test::TreeWatch(dir.path()).waitUntil([&] {
        const auto text = test::readFile(pidFile);
        return !text.empty() && text.back() == '\n';
    });
    const auto sleeps = started ? liveChildrenOf(pidIn(pidFile)) : std::vector<pid_t>{};
    token.cancel();
    run.join();
    ASSERT_EQ(sleeps.size(), 2u) << "the two sleeps never showed up";
    for (pid_t pid : sleeps) {
        EXPECT_TRUE(ends(pid)) << "sleep " << pid << " still runs";
        if (alive(pid)) ::kill(pid, SIGKILL);
    }
}

// A run whose group is to end takes with it what the child left behind, even a job that ignores
// TERM and holds an output open, instead of waiting for it.
TEST(ProcessRunnerTest, AnEndedGroupLeavesNothingBehind) {
    auto started = std::chrono::steady_clock::now();
    auto result =
        ProcessRunner::run("/bin/sh", {"-c", "(trap '' TERM; exec sleep 300) & echo $!"},
                           CancellationToken(), std::nullopt, ProcessRunner::Group::ended);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 300s) << "the run waited for the job";
    const pid_t job = std::stoi(result.standardOutput);
    EXPECT_TRUE(ends(job)) << "sleep " << job << " still runs";
    if (alive(job)) ::kill(job, SIGKILL);
}

// A cancelled child that ignores TERM is killed a short grace later, so the run returns.
TEST(ProcessRunnerTest, ACancelledChildThatIgnoresTermIsKilled) {
    test::TempDir dir;
    auto pidFile = dir / "pid";
    CancellationToken token;
    auto canceller = test::cancelOnceExists(token, pidFile);
    auto run = std::async(std::launch::async, [&] {
        return sh("trap '' TERM; " + writesPidTo(pidFile) + "sleep 300", token);
    });
    const bool returned = run.wait_for(60s) == std::future_status::ready;
    if (!returned) ::kill(-pidIn(pidFile), SIGKILL);
    ASSERT_TRUE(returned) << "the run still waits on its child";
    EXPECT_EQ(run.get().status, SIGKILL);
}

// A contained run takes with it whatever its child started, however that left the child's
// group, session or environment, also a process that ignores TERM and holds the run's output:
// when the child ends and when the run is cancelled. None of it is left when the run returns.
TEST(ProcessRunnerTest, AContainedRunEndsEverythingItsChildStarted) {
    struct Escape {
        std::string name;
        std::string start;  // starts "$1", a shell script, away from the run
        bool ignoresTerm;
    };
    const std::vector<Escape> escapes{
        {"a new session", "setsid -f sh -c \"$1\" >/dev/null 2>&1", false},
        {"a new session, no environment, the output held, TERM ignored",
         "env -i setsid -f /bin/sh -c \"$1\"", true},
        {"a daemon that execs with no environment",
         "perl -e 'exit if fork; setpgrp(0, 0); exit if fork; %ENV = (); exec \"/bin/sh\", \"-c\", "
         "$ARGV[0]' \"$1\" >/dev/null 2>&1",
         false},
    };
    for (const auto& escape : escapes) {
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(escape.name + (cancelled ? ", cancelled" : ""));
            test::TempDir dir;
            const auto pidFile = dir / "pid";
            test::GoAhead started(dir / "started");
            const std::string escaped = std::string(escape.ignoresTerm ? "trap '' TERM; " : "") +
                                        writesPidTo(pidFile) + "echo >> '" +
                                        started.path().string() + "'; exec sleep 300";
            CancellationToken token;
            std::jthread canceller;
            if (cancelled) canceller = test::cancelOnceExists(token, pidFile);
            const auto began = std::chrono::steady_clock::now();
            // The run goes on (or is cancelled) once the escaped process is there.
            const auto result = ProcessRunner::run(
                "/bin/sh",
                {"-c", escape.start + "\nread -r _ < \"$2\"" + (cancelled ? "; sleep 300" : ""),
                 "sh", escaped, started.path().string()},
                token, std::nullopt, ProcessRunner::Group::contained);
            if (canceller.joinable()) canceller.join();
            EXPECT_EQ(result.status, cancelled ? SIGTERM : 0) << result.standardError;
            EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
            const pid_t job = pidIn(pidFile);
            ASSERT_GT(job, 0);
            EXPECT_FALSE(alive(job)) << "sleep " << job << " still runs";
            if (alive(job)) ::kill(job, SIGKILL);
        }
    }
}

// A contained command that kills its own process group takes neither its keeper with it nor
// what it left away from it.
TEST(ProcessRunnerTest, AContainedCommandThatKillsItsGroupLeavesNothingBehind) {
    test::TempDir dir;
    const auto pidFile = dir / "pid";
    test::GoAhead started(dir / "started");
    const auto result = ProcessRunner::run(
        "/bin/sh",
        {"-c", "setsid -f sh -c \"$1\" >/dev/null 2>&1\nread -r _ < \"$2\"\nkill -KILL 0", "sh",
         writesPidTo(pidFile) + "echo >> '" + started.path().string() + "'; exec sleep 300",
         started.path().string()},
        CancellationToken(), std::nullopt, ProcessRunner::Group::contained);
    EXPECT_EQ(result.status, SIGKILL);
    const pid_t job = pidIn(pidFile);
    ASSERT_GT(job, 0);
    EXPECT_FALSE(alive(job)) << "sleep " << job << " still runs";
    if (alive(job)) ::kill(job, SIGKILL);
}
