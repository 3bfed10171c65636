#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assistant/agent/TranscriptPieces.h"

namespace quorvel {
namespace {

using TranscriptPieces::Piece;

// Joined with the breaks they were cut at, the pieces give the text back; none is longer than
// the limit, holds a longer run without a break than a label lays out quickly, or starts
// inside a UTF-8 sequence.
void expectWholeAndBounded(const std::string& text, std::size_t limit) {
    auto pieces = TranscriptPieces::split(text, limit);
    ASSERT_FALSE(pieces.empty());
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        EXPECT_LE(piece.length, limit);
        std::size_t run = 0;
        for (char c : text.substr(piece.offset, piece.length)) {
            run = c == ' ' || c == '\n' ? 0 : run + 1;
            EXPECT_LE(run, TranscriptPieces::kWordBytes);
        }
        EXPECT_EQ(piece.first, i == 0);
        if (piece.offset < text.size()) {
            EXPECT_NE(static_cast<unsigned char>(text[piece.offset]) & 0xC0, 0x80);
        }
        if (i > 0 && piece.offset > joined.size()) joined += text[joined.size()];
        EXPECT_EQ(piece.offset, joined.size());
        joined += text.substr(piece.offset, piece.length);
    }
    EXPECT_EQ(joined, text);
}

TEST(TranscriptPiecesTest, LongTextIsCutWhereItBreaksAndNeverInsideACharacter) {
    std::string sentences;
    while (sentences.size() < 32 * 1024) sentences += "The service restarted cleanly. ";
    std::string paragraphs;
    for (int i = 0; i < 200; ++i) paragraphs += "line " + std::to_string(i) + "\n";
    const std::string cases[] = {
        "",
        "short",
        std::string(200 * 1024, 'x'),  // no break at all
        sentences,                     // 32 KB of ordinary sentences
        paragraphs,
        [] {
            std::string accents;
            for (int i = 0; i < 3000; ++i) accents += "\u00e9\u4e2d";
            return accents;
        }(),
    };
    for (const auto& text : cases) expectWholeAndBounded(text, TranscriptPieces::kPieceBytes);

    // Line breaks win over blanks; a break too near the start is not used.
    auto pieces = TranscriptPieces::split("aaaa bbbb\ncc dd", 12);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (Piece{0, 0, 9, true}));
    EXPECT_EQ(pieces[1], (Piece{0, 10, 5, false}));
    EXPECT_EQ(TranscriptPieces::split("\nxxxxxxxxxxxxxxx", 8).front().length, 8u);
}

TEST(TranscriptPiecesTest, EventsAndShortenedTexts) {
    auto reply = AgentEvent::assistant(std::string(5000, 'a'));
    auto pieces = TranscriptPieces::of(7, reply);
    ASSERT_EQ(pieces.size(),
              (5000 + TranscriptPieces::kWordBytes - 1) / TranscriptPieces::kWordBytes);
    for (const auto& piece : pieces) EXPECT_EQ(piece.event, 7u);
    auto run = std::make_shared<ToolRun>("toolu_1", "run_command", "", std::string(9000, 'c'));
    EXPECT_EQ(TranscriptPieces::of(2, AgentEvent::tool(run)),
              (std::vector<Piece>{{2, 0, 0, true}}));

    EXPECT_EQ(TranscriptPieces::shortened("abc", 3), "abc");
    EXPECT_EQ(TranscriptPieces::shortened("abcd", 3), "abc\u2026");
    EXPECT_EQ(TranscriptPieces::shortened("a\u00e9", 2), "a\u2026");  // not half of é
}

}  // namespace
}  // namespace quorvel
