#include <glib.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "UiHarness.h"
#include "support/TempDir.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/HelpViewer.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

// The test binary is no installed program: Help says that no help is installed, rather than
// being a menu item that can never be chosen.
TEST(Help, WithoutInstalledHelpTheMenuItemSaysSo) {
    auto& application = test::sharedDelegate().application();
    auto action = application->lookup_action("show-help");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->get_enabled());
    application->activate_action("show-help");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = test::findAlert("No Help Is Installed")); }));
    EXPECT_NE(std::string(adw_message_dialog_get_body(alert)).find("doc/quorvel"),
              std::string::npos);
    test::answerAlert(alert, "0");
}

// The desktop's default application for the help's kind of file opens it: here one that notes
// what it was given.
TEST(Help, TheInstalledHelpOpensInTheDefaultApplication) {
    test::TempDir folder;
    const auto help = folder / "README.md";
    std::ofstream(help) << "# Quorvel\n";
    const auto opened = folder / "opened";
    const fs::path applications = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(applications);
    const auto reader = applications / "quorvel-test-reader.desktop";
    std::ofstream(reader) << "[Desktop Entry]\nType=Application\nName=Test Reader\n"
                          << "Exec=sh -c 'echo \"$1\" > " << opened.string() << "' sh %f\n"
                          << "MimeType=text/markdown;text/plain;\n";
    const auto mimeapps = fs::path(g_get_user_config_dir()) / "mimeapps.list";
    fs::create_directories(mimeapps.parent_path());
    std::ofstream(mimeapps) << "[Default Applications]\n"
                            << "text/markdown=quorvel-test-reader.desktop\n"
                            << "text/plain=quorvel-test-reader.desktop\n";

    HelpViewer::show(test::sharedDelegate().application(), help);
    // The reader's line says which file it was given.
    EXPECT_TRUE(waitUntil([&] {
        return fs::exists(opened) && Glib::file_get_contents(opened) == help.string() + "\n";
    }));
    fs::remove(reader);
    fs::remove(mimeapps);
}

}  // namespace
}  // namespace quorvel
