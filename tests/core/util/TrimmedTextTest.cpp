/*
 * Tests trimmedText, which decodes UTF-8 and drops characters matching a predicate from both ends
 * only, never from inside. characterIn turns a set of characters into such a predicate.
 * Undecodable bytes are never taken for the character with the same number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/TrimmedText.h"
#include "core/util/Utf8Text.h"

using namespace quorvel;

TEST(TrimmedTextTest, TrimsOnlyTheRulesCharactersAtEitherEnd) {
    const std::function<bool(char32_t)> whiteSpace = Utf8Text::isWhiteSpace;
    const std::function<bool(char32_t)> blank = Utf8Text::isBlank;
    const std::function<bool(char32_t)> blankOrTab = characterIn(" \t");
    struct Case {
        std::string text;
        // Refers to one of the three named predicates above, which outlive the cases.
        const std::function<bool(char32_t)>& drop;
        std::string expected;
    } cases[] = {
        {"\u00a0 \tx y\u2028\r\n", whiteSpace, "x y"},
        {" \n ", whiteSpace, ""},
        {"", whiteSpace, ""},
        {"\t\u3000x\u202f", blank, "x"},
        {"\nx \n", blank, "\nx \n"},
        // A lone byte that is no UTF-8 is not the character of the same number (U+00A0).
        {"\xa0 x \xa0", whiteSpace, "\xa0 x \xa0"},
        {" \t\xa0x\t ", blankOrTab, "\xa0x"},
        {"\u00a0x", blankOrTab, "\u00a0x"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmedText(c.text, c.drop), c.expected) << c.text;
}
