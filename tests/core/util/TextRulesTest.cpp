/*
 * Tests for TextRules, the locale-aware text rules. Substring search ignores case, accents and
 * width but keeps blanks. Standard comparison is case-blind, numeric and total, and ordinary
 * case-insensitive comparison still tells accents apart. The order depends on the locale. A plain
 * ASCII search is allowed only where the locale gives the same answer as the collator. Static
 * helpers count grapheme clusters, take trailing clusters and lowercase UTF-8.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/util/TextRules.h"

using namespace quorvel;

namespace {

const char* const kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster
const char* const kFlag = "\U0001F1E9\U0001F1EA";                          // one cluster
const char* const kDecomposedE = "e\u0301";                                // é as two code points

// Turns a weak_ordering into "<", ">" or "=", so that a failing case prints readably.
std::string ordering(std::weak_ordering order) {
    if (order < 0) return "<";
    if (order > 0) return ">";
    return "=";
}

}  // namespace

// "file10" contains "file1" as a substring, and a leading blank in the search must match a blank
// in the text. An empty search finds nothing, and nothing is found in an empty text.
TEST(TextRulesTest, StandardContainsIgnoresCaseAccentsAndWidthButNotBlanks) {
    TextRules rules("en_US");
    struct Case {
        std::string text, search;
        bool found;
    } cases[] = {
        {"Café", "cafe", true},
        {"CAFÉ", "café", true},
        {std::string("caf") + kDecomposedE, "CAFE", true},
        {"café", std::string("caf") + kDecomposedE, true},
        {"ＡＢＣ-host", "abc", true},
        {"web-prod-01", "PROD", true},
        {"file10", "file1", true},
        {"web prod", " prod", true},
        {"webprod", " prod", false},
        {"prod", "prod ", false},
        {"cafe", "caff", false},
        {"abc", "abcd", false},
        {"abc", "", false},
        {"", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.localizedStandardContains(c.text, c.search), c.found)
            << c.text << " / " << c.search;
    // One pattern over many texts in a row, as a filter runs it.
    std::vector<bool> found;
    // "Muenster" is not found: ü is matched as u, never as "ue".
    for (const char* text : {"Münster", "munich", "MÜNSTERLAND", "Muenster", ""})
        found.push_back(rules.localizedStandardContains(text, "munster"));
    EXPECT_EQ(found, (std::vector<bool>{true, false, true, false, false}));
}

// Digit runs compare as numbers, so file2 sorts before file10. Accented letters sort next to their
// base letter, between a and b. "id_rsa" sorts after "id_ed25519" because r comes after e.
TEST(TextRulesTest, StandardCompareIsCaseBlindAndNumeric) {
    TextRules rules("en_US");
    struct Case {
        const char *a, *b, *order;
    } cases[] = {
        {"file2", "file10", "<"}, {"File2", "file10", "<"}, {"key9.pub", "key10.pub", "<"},
        {"apple", "Banana", "<"}, {"Zebra", "apple", ">"},  {"Prod", "Prod", "="},
        {"a", "ä", "<"},          {"ä", "b", "<"},          {"id_rsa", "id_ed25519", ">"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ordering(rules.localizedStandardCompare(c.a, c.b)), c.order)
            << c.a << " vs " << c.b;
    // Case does not split the list, yet the order stays total: only identical texts tie.
    EXPECT_NE(ordering(rules.localizedStandardCompare("prod", "Prod")), "=");
}

// Case makes no difference here, but ö against o still gives unequal.
TEST(TextRulesTest, CaseInsensitiveCompareStillSeesAccents) {
    TextRules rules("en_US");
    EXPECT_EQ(ordering(rules.localizedCaseInsensitiveCompare("Production", "production")), "=");
    EXPECT_EQ(ordering(rules.localizedCaseInsensitiveCompare("PROD", "prod")), "=");
    EXPECT_NE(ordering(rules.localizedCaseInsensitiveCompare("Pröd", "prod")), "=");
    EXPECT_EQ(ordering(rules.localizedCaseInsensitiveCompare("alpha", "Beta")), "<");
}

// The same two words order differently by locale: in German ö sorts with o, before z, and in
// Swedish it sorts after z. The C, POSIX and empty locale names keep the case-blind and
// accent-blind rules.
TEST(TextRulesTest, TheLocaleDecidesAndThePosixLocaleStaysCaseBlind) {
    EXPECT_EQ(ordering(TextRules("de_DE.UTF-8").localizedStandardCompare("öl", "zebra")), "<");
    EXPECT_EQ(ordering(TextRules("sv_SE.UTF-8").localizedStandardCompare("öl", "zebra")), ">");
    for (const char* name : {"C", "POSIX", "C.UTF-8", ""}) {
        TextRules rules(name);
        EXPECT_TRUE(rules.localizedStandardContains("Café", "cafe")) << name;
        EXPECT_EQ(ordering(rules.localizedStandardCompare("apple", "Banana")), "<") << name;
        EXPECT_EQ(ordering(rules.localizedCaseInsensitiveCompare("PROD", "prod")), "=") << name;
    }
    // Checked with whatever locale the process has.
    EXPECT_TRUE(TextRules::current().localizedStandardContains("Café", "cafe"));
}

// A filter over many ASCII texts searches them plainly where the locale allows it; there the
// plain search must find what the collator finds.
TEST(TextRulesTest, AsciiContainsIsPlainOnlyWhereTheLocaleAddsNoRules) {
    // These three locales add no rules that would change an ASCII match. The three below do, so a
    // plain search there could disagree with the collator.
    for (const char* name : {"en_US", "de_DE.UTF-8", "C.UTF-8"})
        EXPECT_TRUE(TextRules(name).asciiContainsIsPlain()) << name;
    // Turkish dotless i, Czech "ch", Danish "aa".
    for (const char* name : {"tr_TR", "cs_CZ", "da_DK"})
        EXPECT_FALSE(TextRules(name).asciiContainsIsPlain()) << name;

    TextRules rules("en_US");
    // Reference lowering for A to Z only, to compare the plain search against.
    const auto lowered = [](std::string text) {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    // Letters, digits, blanks and punctuation, all printable ASCII.
    const char* texts[] = {"Web-Prod_01.example.COM", "admin@db1:2222", "a b\\c", "x~y|z{}",
                           "[]^`"};
    const char* searches[] = {"prod_0", "PROD-", "b1:22",       "@DB", " b",    "b\\", "~Y|",
                              "^`",     "]^",    "web-prod-01", "d_0", "2222 ", "Z{"};
    // For every text and search pair, the collator's answer must equal a plain lowered substring
    // find.
    for (const char* text : texts) {
        EXPECT_TRUE(TextRules::isPrintableAscii(text));
        for (const char* search : searches)
            EXPECT_EQ(rules.localizedStandardContains(text, search),
                      lowered(text).find(lowered(search)) != std::string::npos)
                << text << " / " << search;
    }
    // Non-ASCII letters and control characters such as a newline are not printable ASCII.
    EXPECT_FALSE(TextRules::isPrintableAscii("Café"));
    EXPECT_FALSE(TextRules::isPrintableAscii("two\nlines"));
}

// "a\r\nb" counts 3, because CR LF is one cluster. The decomposed é counts as one cluster of two
// code points.
TEST(TextRulesTest, GraphemeClustersAreUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {std::string("caf") + kDecomposedE, 4},
        {kFamily, 1},
        {std::string(kFlag) + kFlag, 2},
        {"a\r\nb", 3},
        {"日本語", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextRules::graphemeClusterCount(c.text), c.count) << c.text;

    // Six clusters: h, the decomposed é, l, l, o and the family. Taking 5 drops only the one-byte
    // "h", which gives substr(1). Taking 6 or more returns the whole text.
    std::string text = std::string("h") + kDecomposedE + "llo" + kFamily;
    EXPECT_EQ(TextRules::lastGraphemeClusters(text, 2), std::string("o") + kFamily);
    EXPECT_EQ(TextRules::lastGraphemeClusters(text, 5), text.substr(1));
    EXPECT_EQ(TextRules::lastGraphemeClusters(text, 6), text);
    EXPECT_EQ(TextRules::lastGraphemeClusters(text, 100), text);
    EXPECT_EQ(TextRules::lastGraphemeClusters(text, 0), "");
    EXPECT_EQ(TextRules::lastGraphemeClusters("", 3), "");
}

TEST(TextRulesTest, LowercasedFoldsEveryScriptAndLeavesBrokenTextAlone) {
    EXPECT_EQ(TextRules::lowercased("DB1.Example.COM"), "db1.example.com");
    EXPECT_EQ(TextRules::lowercased("ÄÖÜ-ΣΟΦΙΑ"), "äöü-σοφια");
    EXPECT_EQ(TextRules::lowercased(""), "");
    // Ends in a UTF-8 lead byte with no continuation byte. The whole text comes back unchanged,
    // the ASCII "AB" included.
    const std::string broken = "AB\xC3";
    EXPECT_EQ(TextRules::lowercased(broken), broken);
}
