// The run's program around every command sent to a host (RemoteRun.sh), on every host shell:
// what it hands back, the mark each process of the run carries, and what it ends of what the
// command left running.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "core/ssh/RemoteToolRunner.h"
#include "core/util/RandomUUID.h"
#include "support/HostShell.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::HostShell;

class RunScript : public ::testing::TestWithParam<HostShell> {
  protected:
    ProcessRunner::Result run(const std::string& script, const std::string& tag,
                              ProcessRunner::Group group = ProcessRunner::Group::ended) {
        return test::runOnHost(GetParam(), test::sentAsRun(script, tag),
                               {home.path(), {}, true, group});
    }
    test::TempDir home;
};

TEST_P(RunScript, HandsBackWhatTheCommandPrintsAndItsStatus) {
    struct Case {
        std::string script, out, err;
        int status;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 7", "out\n", "err\n", 7},
        {"printf '%s\\n' \"it's\" '$HOME'", "it's\n$HOME\n", "", 0},
        // The command's input is empty, not the rest of what the run reads.
        {"cat; echo read", "read\n", "", 0},
        {"trap 'echo trapped' EXIT; exit 3", "trapped\n", "", 3},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = run(c.script, randomUUID());
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

// Every process of the run carries the run's mark in its limit of file locks: dash sets it with
// ulimit -w, bash, mksh and busybox ash with ulimit -x. Another run's mark is not found. Each
// run has a mark of its own, as in the program: what an earlier run left ending carries its own.
TEST_P(RunScript, MarksEveryProcessOfTheRun) {
    const auto tag = randomUUID();
    const auto seen = run(RemoteToolRunner::runStillThereCommand(tag) + " && echo marked", tag);
    EXPECT_EQ(seen.standardOutput, "marked\n") << seen.standardError;
    const auto other = run(
        RemoteToolRunner::runStillThereCommand(randomUUID()) + " || echo unmarked", randomUUID());
    EXPECT_EQ(other.standardOutput, "unmarked\n") << other.standardError;
}

// What the command leaves running is ended once it exits, also where it left the run's group
// and session (found by the mark). Nothing on this computer ends it: the run's group is kept.
TEST_P(RunScript, EndsWhatTheCommandLeftRunning) {
    for (const std::string leaving :
         {"sleep 1000 >/dev/null 2>&1 & echo $!", "setsid sleep 1000 >/dev/null 2>&1 & echo $!",
          "sh -c 'sleep 1000 >/dev/null 2>&1 & echo $!; exec >&-'"}) {
        SCOPED_TRACE(leaving);
        const auto result = run(leaving, randomUUID(), ProcessRunner::Group::kept);
        ASSERT_EQ(result.status, 0) << result.standardError;
        const int pid = std::stoi(result.standardOutput);
        const bool ended = test::processEnds(pid);
        EXPECT_TRUE(ended);
        if (!ended) kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(HostShells, RunScript, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
