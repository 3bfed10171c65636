/*
 * Tests CommandOutcome::from, which turns a ProcessRunner::Result into text. Invalid UTF-8 becomes
 * U+FFFD, standard error is trimmed, and when the second argument is true a character cut at the
 * very end is dropped. Also checks the fixed value of timeOut and a table of
 * Utf8Text::decodedLossily cases.
 */
#include <gtest/gtest.h>

#include "core/ssh/CommandOutcome.h"
#include "core/util/Utf8Text.h"

using namespace quorvel;

TEST(CommandOutcomeTest, OutputIsDecodedLossilyAndErrorTrimmed) {
    // The fields are status, standard output and standard error, in the order the expectations
    // read them.
    ProcessRunner::Result result{0, "ok \xff\xfe end\n", "\n  \u00a0warning: x\t\r\n\n"};
    auto outcome = CommandOutcome::from(result);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standardOutput, "ok \uFFFD\uFFFD end\n");
    // Trimming removes newlines, spaces, U+00A0, tabs and carriage returns at both ends.
    EXPECT_EQ(outcome.standardError, "warning: x");
    EXPECT_FALSE(outcome.timedOut);
}

TEST(CommandOutcomeTest, ACharacterCutByAByteLimitIsDropped) {
    std::string cut = "caf\xc3";  // "café" cut inside its last character
    // With true the cut tail is dropped. With false it is shown as one replacement character.
    EXPECT_EQ(CommandOutcome::from({0, cut, ""}, true).standardOutput, "caf");
    EXPECT_EQ(CommandOutcome::from({0, cut, ""}, false).standardOutput, "caf\uFFFD");
    // Only an interrupted character at the very end is dropped; a broken one inside stays visible.
    EXPECT_EQ(CommandOutcome::from({0, "a\xc3z\xe2\x82", ""}, true).standardOutput, "a\uFFFDz");
}

TEST(CommandOutcomeTest, TimeOutDropsEverything) {
    // A timeout gives status -1, empty output and timedOut set.
    EXPECT_EQ(CommandOutcome::timeOut(), (CommandOutcome{-1, "", "", true}));
}

TEST(Utf8TextTest, DecodingTable) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last case uses an explicit length of 6 so the embedded NUL is kept; decoding must pass
    // it through and not stop there.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "€ 😀"},
        {"\xc0\xaf", "\uFFFD"},          // overlong "/"
        {"\xed\xa0\x80", "\uFFFD"},      // surrogate
        {"\xf4\x90\x80\x80", "\uFFFD"},  // past U+10FFFF
        {"a\x80"
         "b",
         "a\uFFFD"
         "b"},  // stray continuation byte
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8Text::decodedLossily(c.bytes), c.text);
}
