#include <gtest/gtest.h>

#include <string>

#include "base/Translation.h"

using namespace quorvel;

namespace {

// Start-up selects the program's text domain, bound to the installed translations; a text
// with no translation comes back exactly as written.
TEST(Translation, StartUpSelectsTheProgramsDomain) {
    setUpTranslations();
    EXPECT_STREQ(textdomain(nullptr), "quorvel");
    const std::string folder = bindtextdomain(kTextDomain, nullptr);
    EXPECT_TRUE(folder.ends_with("/locale")) << folder;
    EXPECT_STREQ(_("Cancel"), "Cancel");
    EXPECT_STREQ(C_("menu", "Open"), "Open");
    EXPECT_STREQ(ngettext("%d file", "%d files", 2), "%d files");
}

}  // namespace

namespace {

// A translation may put the values in another order; what a value holds is never read as a
// placeholder, and a placeholder with no value is left for the reader to see.
TEST(Translation, ComposeFillsPlaceholdersWhereverTheTextPutsThem) {
    const struct {
        const char* text;
        std::initializer_list<std::string_view> values;
        const char* composed;
    } cases[] = {
        {"Download %1 items", {"3"}, "Download 3 items"},
        {"%2 wurden nach %1 kopiert",
         {"Downloads", "3 Objekte"},
         "3 Objekte wurden nach Downloads kopiert"},
        {"%1 of %1", {"x"}, "x of x"},
        {"100%% of %1", {"50%1"}, "100% of 50%1"},
        {"%1 and %2", {"one"}, "one and %2"},
        {"50% off, %", {}, "50% off, %"},
        {"%0 %10", {"a"}, "%0 a0"},
    };
    for (const auto& c : cases) EXPECT_EQ(compose(c.text, c.values), c.composed) << c.text;
}

}  // namespace
