#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "support/GateCases.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
#include "support/WaitLimit.h"

using namespace quorvel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {}  // namespace

// The scripts and command lines themselves are run for real below and against the test sshd
// (SshServerTest), long scripts over standard input included.
TEST(HostToolRunnerTest, DisplayNames) {
    EXPECT_EQ(LocalToolRunner().displayName(), "this computer");
    EXPECT_EQ(RemoteToolRunner("root@db1", 22, {}).displayName(), "root@db1");
}

TEST(HostToolRunnerTest, LocalRunKeepsOutputAndTrimsErrors) {
    LocalToolRunner local;
    auto outcome = local.run("printf 'one\\ntwo\\n'; printf '\\n\\n  careful \\n\\n' >&2",
                             std::nullopt, test::kWaitLimit, CancellationToken());
    EXPECT_EQ(outcome, (CommandOutcome{0, "one\ntwo\n", "careful", false}));
}

TEST(HostToolRunnerTest, LocalRunInDirectory) {
    test::TempDir dir;
    auto odd = dir / "it's a $(dir)";
    fs::create_directory(odd);
    LocalToolRunner local;
    EXPECT_EQ(local.run("pwd", odd.string(), test::kWaitLimit, CancellationToken()).standardOutput,
              odd.string() + "\n");
    auto missing =
        local.run("echo ran", (dir / "missing").string(), test::kWaitLimit, CancellationToken());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.standardOutput, "");
    EXPECT_NE(missing.standardError.find("cd"), std::string::npos);
}

// The look-up and the command in one sh; a script too long for an argument comes on standard
// input ahead of the gate's word.
TEST(HostToolRunnerTest, AGatedRunStartsOnlyOnceTheJudgeVouches) {
    test::TempDir dir;
    test::expectGateHoldsBackUnvouchedRuns(LocalToolRunner(), dir.path());
    const std::string longCommand =
        "# " + std::string(HostToolRunner::kMaxArgumentBytes, 'x') + "\necho long";
    const HostToolRunner::Gate gate{"echo clean", [](std::string_view) { return true; }};
    const auto outcome = LocalToolRunner().runBehindGate(longCommand, gate, std::nullopt,
                                                         test::kWaitLimit, CancellationToken());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->standardOutput, "long\n");
}

TEST(HostToolRunnerTest, TimeLimitEndsTheChildBeforeReturning) {
    test::TempDir dir;
    auto pidFile = dir / "pid";
    LocalToolRunner local;
    auto started = std::chrono::steady_clock::now();
    // Time enough for the child to write its pid however loaded the machine is.
    auto outcome = local.run("echo $$ > '" + pidFile.string() + "'; echo partial; exec sleep 30",
                             std::nullopt, 2s, CancellationToken());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the child ran to its end";
    EXPECT_EQ(outcome, CommandOutcome::timeOut());
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the child has ended and been reaped";
}

TEST(HostToolRunnerTest, CancellationFailsTheRunAfterTheChildEnded) {
    test::TempDir dir;
    const auto marker = dir / "started";
    LocalToolRunner local;
    CancellationToken token;
    auto canceller = test::cancelOnceExists(token, marker);
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(local.run("touch '" + marker.string() + "'; exec sleep 30", std::nullopt,
                           test::kWaitLimit, token),
                 CancelledError);
    canceller.join();
    EXPECT_TRUE(fs::exists(marker)) << "cancelled before the launch";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the child ran to its end";

    CancellationToken early;
    early.cancel();
    EXPECT_THROW(local.run("true", std::nullopt, test::kWaitLimit, early), CancelledError);
}

TEST(HostToolRunnerTest, LocalFilesRoundTrip) {
    test::TempDir dir;
    LocalToolRunner local;
    auto path = dir / "deep" / "er" / "big file.txt";
    std::string contents;
    for (int i = 0; contents.size() < 10'000'000; ++i)
        contents += "line " + std::to_string(i) + " ✓\n";
    // The program's own time limit on a file is not what this is about, and a loaded machine
    // writes ten megabytes slowly.
    auto written = local.writeFile(contents, path.string(), std::nullopt, CancellationToken(),
                                   test::kWaitLimit);
    EXPECT_EQ(written.status, 0) << written.standardError;
    EXPECT_EQ(written.standardOutput,
              "wrote " + std::to_string(contents.size()) + " bytes to " + path.string() + "\n");
    EXPECT_TRUE(test::readFile(path) == contents);  // not EXPECT_EQ: no 10 MB diff on failure

    // A limit that cuts the last ✓ after its first byte: the broken character is dropped.
    auto cutAt = contents.rfind("✓");
    auto read =
        local.readFile("big file.txt", static_cast<std::int64_t>(cutAt + 1),
                       (dir / "deep" / "er").string(), CancellationToken(), test::kWaitLimit);
    EXPECT_EQ(read.status, 0);
    EXPECT_TRUE(read.standardOutput == contents.substr(0, cutAt));

    auto missing = local.readFile((dir / "nope").string(), 10, std::nullopt, CancellationToken());
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.standardError.find("nope"), std::string::npos);
}
