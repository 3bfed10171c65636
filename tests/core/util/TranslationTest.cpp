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
