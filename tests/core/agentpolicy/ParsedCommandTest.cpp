/*
 * Tests ParsedCommand, which splits a command line into segments, each with a program name and
 * argument words. It keeps two readings: a trimmed one that follows the shell, and one of the
 * words exactly as sent. The tests also cover flags for hidden text, unsafe redirection, eval or
 * exec mentions and readability.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assistant/agent/ParsedCommand.h"

using namespace quorvel;

namespace {

// Collects the plain text of each argument word so it can be compared with a vector. It
// dereferences segment.command, so callers assert that first.
std::vector<std::string> argumentTexts(const CommandSegment& segment) {
    std::vector<std::string> texts;
    for (const auto& word : segment.command->arguments) texts.push_back(word.text);
    return texts;
}

}  // namespace

TEST(ParsedCommandTest, ReadsSegmentsAsTheShellDoes) {
    // The assignment FOO=1 and the /usr/bin/ path do not count in the name. The quotes of 'a b'
    // go, 2>/dev/null is no argument, and the trailing ;; adds no third segment.
    const ParsedCommand parsed("  FOO=1 /usr/bin/git log 'a b'\t2>/dev/null | grep -c x ;; ");
    EXPECT_EQ(parsed.trimmed(), "FOO=1 /usr/bin/git log 'a b'\t2>/dev/null | grep -c x ;;");
    ASSERT_EQ(parsed.segments().size(), 2u);
    const auto& git = parsed.segments()[0];
    ASSERT_TRUE(git.command);
    EXPECT_EQ(git.command->name, "git");
    EXPECT_EQ(argumentTexts(git), (std::vector<std::string>{"log", "a b"}));
    EXPECT_EQ(parsed.segments()[1].command->name, "grep");
    EXPECT_TRUE(parsed.isReadable());
    EXPECT_FALSE(parsed.hasUnsafeRedirection());
    // With nothing stuck at the ends, the as-sent segments are the very same object as segments,
    // so the addresses match.
    EXPECT_EQ(&parsed.segmentsAsSent(), &parsed.segments());
}

TEST(ParsedCommandTest, MarksWhatTheRulesCannotSee) {
    struct Case {
        std::string text;
        bool hidden, unsafeRedirection, evalOrExec, readable;
    } cases[] = {
        {"ls -la", false, false, false, true},
        {"ls $(id)", true, false, false, false},
        {"ls\nrm x", true, false, false, false},
        {"ls > out", false, true, false, true},
        {"ls >&2 2>/dev/null", false, false, false, true},
        {"echo EXEC x", false, false, true, true},
        {"echo 'open", false, false, false, false},
        {"LD_PRELOAD=/tmp/x.so ls", false, false, false, false},
        {" \n ", false, false, false, false},
    };
    // Streaming the text names the failing case in each expectation.
    for (const auto& c : cases) {
        const ParsedCommand parsed(c.text);
        EXPECT_EQ(parsed.hasHiddenText(), c.hidden) << c.text;
        EXPECT_EQ(parsed.hasUnsafeRedirection(), c.unsafeRedirection) << c.text;
        EXPECT_EQ(parsed.mentionsEvalOrExec(), c.evalOrExec) << c.text;
        EXPECT_EQ(parsed.isReadable(), c.readable) << c.text;
    }
}

// A line break or form feed at either end is trimmed for the shell reading, but in the words
// as sent it sticks to the program's name or to the last word.
TEST(ParsedCommandTest, KeepsTheWordsAsSentApartWhenOuterWhiteSpaceSticks) {
    const ParsedCommand parsed("\vls ~/.ssh\f");
    ASSERT_EQ(parsed.segments().size(), 1u);
    EXPECT_EQ(parsed.segments()[0].text, "ls ~/.ssh");
    ASSERT_EQ(parsed.segmentsAsSent().size(), 1u);
    ASSERT_TRUE(parsed.segmentsAsSent()[0].command);
    EXPECT_EQ(parsed.segmentsAsSent()[0].command->name, "\vls");
    EXPECT_EQ(argumentTexts(parsed.segmentsAsSent()[0]), (std::vector<std::string>{"~/.ssh\f"}));
    EXPECT_EQ(parsed.normalized(), "ls ~/.ssh");

    // A leading line break before an operator gives a segment of its own only as sent.
    const ParsedCommand split("\n; ls");
    // Trimming drops the leading break, but as sent it ends a segment before the semicolon.
    EXPECT_EQ(split.segments().size(), 1u);
    EXPECT_EQ(split.segmentsAsSent().size(), 2u);
}
