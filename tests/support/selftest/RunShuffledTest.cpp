// The wrapper of every CTest entry (support/run-shuffled.sh): the tests run once in a random
// order whose seed changes from run to run, and a failing entry says how to run that order again.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/ProcessRunner.h"
#include "support/ScopedEnvironment.h"

namespace quorvel {
namespace {

const std::string kWrapper = QUORVEL_TEST_SOURCE_DIR "/support/run-shuffled.sh";

// Runs the wrapper around a stand-in for a test binary that prints its shard and arguments
// and ends with the given status.
ProcessRunner::Result runEntry(int status, const std::vector<std::string>& shard = {}) {
    test::ScopedEnvironment unsharded;
    unsharded.unset("GTEST_TOTAL_SHARDS");
    unsharded.unset("GTEST_SHARD_INDEX");
    std::vector<std::string> arguments = {"--name", "demo_2of3", "--build", "/work/build"};
    arguments.insert(arguments.end(), shard.begin(), shard.end());
    arguments.insert(arguments.end(),
                     {"--", "/bin/sh", "-c",
                      "echo \"binary: ${GTEST_TOTAL_SHARDS:-none} ${GTEST_SHARD_INDEX:-none} "
                      "$*\"; exit " +
                          std::to_string(status),
                      "sh"});
    return ProcessRunner::run(kWrapper, arguments, CancellationToken());
}

std::string seedOf(const std::string& output) {
    std::smatch match;
    const std::regex said("shuffled with seed ([0-9]+);");
    return std::regex_search(output, match, said) ? match[1].str() : "";
}

TEST(RunShuffled, ShufflesWithAPrintedSeedThatChangesFromRunToRun) {
    test::ScopedEnvironment environment;
    environment.unset("GTEST_RANDOM_SEED");
    std::set<std::string> seeds;
    for (int run = 0; run < 3; ++run) {
        const auto result = runEntry(0);
        ASSERT_EQ(result.status, 0) << result.standardError;
        const auto seed = seedOf(result.standardOutput);
        ASSERT_NE(seed, "") << result.standardOutput;
        EXPECT_NE(result.standardOutput.find("binary: none none --gtest_shuffle "
                                             "--gtest_random_seed=" +
                                             seed + "\n"),
                  std::string::npos)
            << result.standardOutput;
        EXPECT_EQ(result.standardOutput.find("failed"), std::string::npos);
        seeds.insert(seed);
    }
    EXPECT_GT(seeds.size(), 1u) << "three runs in the same order";

    environment.set("GTEST_RANDOM_SEED", "4242");
    EXPECT_EQ(seedOf(runEntry(0).standardOutput), "4242");
}

// A failed entry ends with its status, its seed and two ways to run the same order again: the
// CTest entry, and the binary behind its wrappers with the shard's variables.
TEST(RunShuffled, AFailedShardSaysHowToRepeatItsOrder) {
    test::ScopedEnvironment environment;
    environment.set("GTEST_RANDOM_SEED", "777");
    const auto result = runEntry(3, {"--shard", "2/3"});
    EXPECT_EQ(result.status, 3);
    const auto& output = result.standardOutput;
    EXPECT_NE(output.find("binary: 3 1 --gtest_shuffle --gtest_random_seed=777\n"),
              std::string::npos)
        << output;
    const auto failed = output.find("demo_2of3 failed (status 3) with seed 777");
    ASSERT_NE(failed, std::string::npos) << output;
    const std::string after = output.substr(failed);
    EXPECT_NE(after.find("cd /work/build && GTEST_RANDOM_SEED=777 ctest -R '^demo_2of3$' "
                         "--output-on-failure\n"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("env GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=1 /bin/sh -c "),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("--gtest_shuffle --gtest_random_seed=777"), std::string::npos) << after;
}

}  // namespace
}  // namespace quorvel
