#include "support/GateCases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "support/WaitLimit.h"

namespace quorvel::test {

namespace fs = std::filesystem;

void expectGateHoldsBackUnvouchedRuns(const HostToolRunner& runner, const fs::path& folder) {
    // A report far larger than a pipe holds, with bytes of every value, and a line that
    // looks like the end of the report but lacks the run's own mark.
    std::string binary;
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string lookUp;
        bool vouch;
    };
    const Case cases[] = {
        {"vouched", "echo clean; pwd", true},
        {"held back", "echo secret", false},
        {"large", "i=0; while [ $i -lt 3000 ]; do printf 'row %s\\n' $i; i=$((i+1)); done", true},
        {"binary and a fake end", "printf '\\0\\377\\nquorvel-looked-up-x\\n'; cat", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "ran");
        std::string seen;
        const HostToolRunner::Gate gate{c.lookUp, [&](std::string_view report) {
                                            seen = report;
                                            return c.vouch;
                                        }};
        const auto outcome = runner.runBehindGate("touch ran; echo out; cat", gate, folder.string(),
                                                  kWaitLimit, CancellationToken());
        EXPECT_NE(seen, "");
        EXPECT_EQ(outcome.has_value(), c.vouch);
        EXPECT_EQ(fs::exists(folder / "ran"), c.vouch);
        if (outcome) {
            EXPECT_EQ(*outcome, (CommandOutcome{0, "out\n", "", false}));
        }
        if (std::string(c.name) == "vouched") {
            EXPECT_EQ(seen, "clean\n" + folder.string() + "\n");
        }
    }

    // The check after the command, in its folder: its report never reaches the outcome, and
    // one that no longer vouches holds the outcome back; the command's own exit skips nothing.
    for (const bool still : {true, false}) {
        SCOPED_TRACE(still ? "still vouched" : "changed meanwhile");
        std::string before, after;
        const HostToolRunner::Gate gate{"echo looked", [](std::string_view) { return true; },
                                        "pwd; cat ran",
                                        [&](std::string_view report, std::string_view recheck) {
                                            before = report;
                                            after = recheck;
                                            return still;
                                        }};
        const auto outcome = runner.runBehindGate("echo changed > ran; printf out; exit 3", gate,
                                                  folder.string(), kWaitLimit, CancellationToken());
        EXPECT_EQ(before, "looked\n");
        EXPECT_EQ(after, folder.string() + "\nchanged\n");
        EXPECT_EQ(outcome.has_value(), still);
        if (outcome) {
            EXPECT_EQ(*outcome, (CommandOutcome{3, "out", "", false}));
        }
    }

    // A look-up that takes longer than it may, or prints more: the command does not start.
    struct Limited {
        const char* name;
        std::string lookUp;
        HostToolRunner::Duration limit;
        std::size_t bytes;
    };
    const Limited limited[] = {
        {"slow", "exec sleep 300", std::chrono::milliseconds(200), SIZE_MAX},
        {"large", "while :; do echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; done", kWaitLimit, 100000},
    };
    for (const auto& l : limited) {
        SCOPED_TRACE(l.name);
        fs::remove(folder / "ran");
        HostToolRunner::Gate gate{l.lookUp, [](std::string_view) { return true; }};
        gate.lookUpLimit = l.limit;
        gate.mostReportBytes = l.bytes;
        EXPECT_FALSE(runner.runBehindGate("touch ran", gate, folder.string(), kWaitLimit,
                                          CancellationToken()));
        EXPECT_FALSE(fs::exists(folder / "ran"));
    }

    // A folder that cannot be entered: nothing is looked up, and the command fails as it does
    // ungated.
    bool judged = false;
    const HostToolRunner::Gate gate{"echo looked", [&](std::string_view) {
                                        judged = true;
                                        return false;
                                    }};
    const auto missing = runner.runBehindGate("echo ran", gate, (folder / "missing").string(),
                                              kWaitLimit, CancellationToken());
    EXPECT_FALSE(judged);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 1);
    EXPECT_EQ(missing->standardOutput, "");
}

}  // namespace quorvel::test
