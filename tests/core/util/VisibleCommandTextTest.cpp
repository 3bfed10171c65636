#include <gtest/gtest.h>

#include <string>

#include "core/util/VisibleCommandText.h"

namespace quorvel {
namespace {

// One line of outside text: nothing in it can reorder what is read or start a second line,
// and ordinary text, accents and right-to-left letters stay as they are.
TEST(VisibleLineTextTest, ShowsEveryInvisibleCharacterAsAStandIn) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"\u202Eexe.txt", "\u27e8U+202E\u27e9exe.txt"},
        {"a\u2066b\u2069c\u200Bd\uFEFF", "a\u27e8U+2066\u27e9b\u27e8U+2069\u27e9c\u27e8U+200B\u27e9d"
                                         "\u27e8U+FEFF\u27e9"},
        {"two\nlines\tand\rmore", "two\u240alines\u2409and\u240dmore"},
        {"esc\x1b[31m", "esc\u241b[31m"},
        {"not utf-8 \xff", "not utf-8 \u27e8xFF\u27e9"},
        {"caf\u00e9 \u05e9\u05dc\u05d5\u05dd report.pdf", "caf\u00e9 \u05e9\u05dc\u05d5\u05dd report.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleLineText(c.text), c.shown) << c.text;
    // The command form keeps line breaks and tabs for the multi-line editor.
    EXPECT_EQ(visibleCommandText("a\n\tb\u202E"), "a\n\tb\u27e8U+202E\u27e9");
}

}  // namespace
}  // namespace quorvel
