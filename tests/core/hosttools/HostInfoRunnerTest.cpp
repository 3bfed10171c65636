/*
 * Tests HostInfoRunner, which runs the host status script locally through /bin/sh or remotely by
 * piping a base64 copy through ssh, then turns the process result into a HostInfo or throws a
 * ListingError. The command-line cases pin the exact argument vectors for both modes and both
 * kinds of target. The marker tests run the real script on this machine to check the order of its
 * sections. interpret is fed hand-made process results to check which failure message wins and
 * what counts as complete output.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/hosttools/HostInfoRunner.h"
#include "core/ssh/ListingError.h"
#include "core/util/Base64.h"
#include "support/SampleFiles.h"

using namespace quorvel;

namespace {

std::string rawOutput(bool quick) {
    // Runs the script locally in the requested mode and returns its raw standard output without
    // passing it through interpret.
    const auto line = HostInfoRunner{}.commandLine(quick);
    return ProcessRunner::run(line.path, line.arguments, CancellationToken()).standardOutput;
}

// The markers of the output, in order.
std::vector<std::string> markers(const std::string& output) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    // A marker is any whole line of at least seven characters that starts and ends with three
    // equals signs, so a line with a trailing space does not count.
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 7 && line.starts_with("===") && line.ends_with("==="))
            found.push_back(line);
    return found;
}

// Returns the message of the ListingError that interpret throws, or a fixed text when it returns
// normally, so each case compares one string.
std::string failureOf(const ProcessRunner::Result& result) {
    try {
        HostInfoRunner::interpret(result);
    } catch (const ListingError& error) {
        return error.message();
    }
    return "(no failure)";
}

}  // namespace

// The script is HostInfo.sh (hostscripts_tests runs it under every host shell).

TEST(HostInfoRunnerTest, CommandLines) {
    const std::string encoded = Base64::encoded(HostInfoRunner::script());
    const std::vector<std::string> batch = {"-o", "BatchMode=yes", "-o", "ControlPath=/tmp/s"};
    struct Case {
        HostInfoRunner runner;
        bool quick;
        HostInfoRunner::CommandLine expected;
    };
    const std::vector<Case> cases = {
        {{}, false, {"/bin/sh", {"-c", HostInfoRunner::script(), "hostinfo", "full"}}},
        {{}, true, {"/bin/sh", {"-c", HostInfoRunner::script(), "hostinfo", "quick"}}},
        {{HostInfoRunner::Remote{"root@db1", 22, batch}},
         false,
         {"/usr/bin/ssh",
          {"-o", "BatchMode=yes", "-o", "ControlPath=/tmp/s", "--", "root@db1",
           "echo " + encoded + " | base64 -d | sh -s -- full"}}},
        {{HostInfoRunner::Remote{"-oProxyCommand=x", 222, {}}},
         true,
         {"/usr/bin/ssh",
          {"-p", "222", "--", "-oProxyCommand=x",
           "echo " + encoded + " | base64 -d | sh -s -- quick"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runner.remote ? c.runner.remote->destination : "local");
        EXPECT_EQ(c.runner.commandLine(c.quick), c.expected);
    }
}

TEST(HostInfoRunnerTest, ModesPrintTheirSectionsInOrder) {
    const std::vector<std::string> quick = {
        "===PLATFORM===", "===OS===",  "===UPTIME===", "===DISK===",
        "===MEM===",      "===CPU===", "===NET===",    "===END==="};
    std::vector<std::string> full = quick;
    // Full mode adds the UPDATES section right after PLATFORM and OS; quick mode omits it.
    full.insert(full.begin() + 2, "===UPDATES===");
    const std::string fullOutput = rawOutput(false);
    EXPECT_EQ(markers(fullOutput), full);
    // The output ends with the END marker followed by a newline.
    EXPECT_TRUE(fullOutput.ends_with("===END===\n"));
    EXPECT_EQ(markers(rawOutput(true)), quick);
}

TEST(HostInfoRunnerTest, LocalRunReadsThisComputer) {
    const HostInfoRunner local;
    const auto full = local.run(false, CancellationToken());
    ASSERT_TRUE(full.osName);
    EXPECT_FALSE(full.osName->empty());
    // A full run must report an update check of some kind; the quick run below reports notChecked
    // yet reads the same OS name.
    EXPECT_NE(full.updates.kind, HostInfo::UpdateCheck::Kind::notChecked);
    EXPECT_GT(full.uptimeSeconds.value_or(0), 0);
    EXPECT_GT(full.diskTotalBytes.value_or(0), 0);
    EXPECT_GE(full.diskFreeBytes.value_or(-1), 0);
    EXPECT_GT(full.memoryTotalBytes.value_or(0), 0);
    EXPECT_GT(full.memoryUsedBytes.value_or(0), 0);
    ASSERT_TRUE(full.cpuBusyPercent);
    EXPECT_GE(*full.cpuBusyPercent, 0);
    EXPECT_LE(*full.cpuBusyPercent, 100);

    const auto quick = local.run(true, CancellationToken());
    EXPECT_EQ(quick.updates, HostInfo::UpdateCheck::notChecked());
    EXPECT_EQ(quick.osName, full.osName);
}

TEST(HostInfoRunnerTest, FailedRunsAreReportedWithTheirReason) {
    struct Case {
        ProcessRunner::Result result;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{255, "", "ssh: connect to host db1 port 22: Connection refused\r\n"},
         "ssh: connect to host db1 port 22: Connection refused"},
        {{1, "===END===\n", ""}, "host info collection exited with status 1"},
        {{1, "", "\xff\xfe"}, "host info collection exited with status 1"},
        // A host without base64 decodes nothing, and sh runs the empty script happily.
        {{0, "", ""}, HostInfoRunner::kIncompleteOutput},
        {{0, "===PLATFORM===\nLinux\n===OS===\nDeb", ""}, HostInfoRunner::kIncompleteOutput},
        {{0, "===END=== \n", ""}, HostInfoRunner::kIncompleteOutput},
        {{0, "", "sh: 1: base64: not found\n"}, "sh: 1: base64: not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failureOf(c.result), c.message);
    }
}

TEST(HostInfoRunnerTest, CompleteOutputIsParsed) {
    const auto info = HostInfoRunner::interpret(
        {0, "===OS===\nAlpine Linux v3.20\n===END===\n", "ignored warning"});
    EXPECT_EQ(info.osName, "Alpine Linux v3.20");
    // Output that is not UTF-8 reads as empty text.
    EXPECT_EQ(HostInfoRunner::interpret({0, "===OS===\nCaf\xe9\n===END===", ""}), HostInfo());
}
