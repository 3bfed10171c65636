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
        {"a\u2066b\u2069c\u200Bd\uFEFF",
         "a\u27e8U+2066\u27e9b\u27e8U+2069\u27e9c\u27e8U+200B\u27e9d"
         "\u27e8U+FEFF\u27e9"},
        {"two\nlines\tand\rmore", "two\u240alines\u2409and\u240dmore"},
        {"esc\x1b[31m", "esc\u241b[31m"},
        {"not utf-8 \xff", "not utf-8 \u27e8xFF\u27e9"},
        // Characters that draw nothing although some are not formats.
        {"a\u00adb\u034fc\u180ed\u2061\u2064e\u17b4f",
         "a\u27e8U+00AD\u27e9b\u27e8U+034F\u27e9c"
         "\u27e8U+180E\u27e9d\u27e8U+2061\u27e9"
         "\u27e8U+2064\u27e9e\u27e8U+17B4\u27e9f"},
        {"t\U000E0001\U000E007Fg", "t\u27e8U+E0001\u27e9\u27e8U+E007F\u27e9g"},
        {"m\U0001D173\U0001D17A", "m\u27e8U+1D173\u27e9\u27e8U+1D17A\u27e9"},
        {"h\u115f\u1160\u3164\uffa0",
         "h\u27e8U+115F\u27e9\u27e8U+1160\u27e9\u27e8U+3164\u27e9"
         "\u27e8U+FFA0\u27e9"},
        {"p\u2028q\u2029", "p\u27e8U+2028\u27e9q\u27e8U+2029\u27e9"},
        // The narrow no-break space, which the name rules refuse as a space, reads as none.
        {"db\u202f1",
         "db\u27e8U+202F\u27e9"
         "1"},
        {"caf\u00e9 \u05e9\u05dc\u05d5\u05dd report.pdf",
         "caf\u00e9 \u05e9\u05dc\u05d5\u05dd report.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleLineText(c.text), c.shown) << c.text;
    // The command form keeps line breaks for the multi-line editor; a tab, which a shell takes
    // as completion, shows as a stand-in.
    EXPECT_EQ(visibleCommandText("a\n\tb\u202E"), "a\n\u2409b\u27e8U+202E\u27e9");
    EXPECT_EQ(commandFromStandIns(visibleCommandText("ls\u202f-l")), "ls\u202f-l");
}

}  // namespace
}  // namespace quorvel
