#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/TranscriptLimits.h"

namespace quorvel {
namespace {

TEST(TranscriptLimitsTest, ShortenedTextsEndBetweenCharacters) {
    EXPECT_EQ(TranscriptLimits::shortened("abc", 3), "abc");
    EXPECT_EQ(TranscriptLimits::shortened("abcd", 3), "abc\u2026");
    EXPECT_EQ(TranscriptLimits::shortened("a\u00e9", 2), "a\u2026");  // not half of é
    EXPECT_EQ(TranscriptLimits::head("a\u00e9b", 2), "a");
}

// Breaks bound every run between line feeds, fall after a blank where one is near the end of a
// run, and never split a character.
TEST(TranscriptLimitsTest, LayoutBreaksBoundLongParagraphs) {
    using TranscriptLimits::layoutBreaks;
    EXPECT_EQ(layoutBreaks("abcdefgh", 8), std::vector<std::size_t>{});
    EXPECT_EQ(layoutBreaks("abcd\nefgh\nijkl", 8), std::vector<std::size_t>{});
    EXPECT_EQ(layoutBreaks("abcdefghij", 4), (std::vector<std::size_t>{4, 8}));
    EXPECT_EQ(layoutBreaks("abcde fghij", 8), (std::vector<std::size_t>{6}));
    // A blank in the first half is too early: the word is cut instead.
    EXPECT_EQ(layoutBreaks("a bcdefghij", 8), (std::vector<std::size_t>{8}));
    // é is two bytes: a cut at 4 would split it.
    EXPECT_EQ(layoutBreaks("abc\u00e9fgh", 4), (std::vector<std::size_t>{3, 7}));
    // A long word is cut however short its line.
    EXPECT_EQ(layoutBreaks("ab cdefgh ij", 100, 4), (std::vector<std::size_t>{7}));

    std::string text;
    while (text.size() < 64 * 1024) text += "Sentence " + std::to_string(text.size()) + ". ";
    text += std::string(10000, 'k') + "\n" + std::string(100, 'z');
    std::size_t from = 0;
    auto breaks = layoutBreaks(text);
    breaks.push_back(text.size());
    for (auto at : breaks) {
        const auto run = std::string_view(text).substr(from, at - from);
        const auto feed = run.rfind('\n');
        EXPECT_LE(feed == std::string_view::npos ? run.size() : run.size() - feed - 1,
                  TranscriptLimits::kParagraphBytes);
        const auto blank = run.find_last_of(" \n");
        EXPECT_LE(blank == std::string_view::npos ? run.size() : run.size() - blank - 1,
                  TranscriptLimits::kWordBytes);
        EXPECT_GT(at, from);
        from = at;
    }
}

}  // namespace
}  // namespace quorvel
