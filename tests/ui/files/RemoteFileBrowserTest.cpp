#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FilesFixture.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "platform/UserFolders.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/WindowManager.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An ssh tab on the test server whose browser has listed the remote home folder.
class RemoteFileBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        auto host = std::make_shared<SSHHost>("Test server", server_.host(), server_.user(),
                                              server_.port(), "", nullptr);
        controller_ = &windows_.openTab(host);
        ASSERT_TRUE(waitUntil(
            [&] { return model().path() == fs::canonical(server_.home()).string(); }, 30.0))
            << model().errorMessage().value_or("") << " "
            << controller_->session().terminalView().screenText();
    }

    FileBrowserModel& model() { return test::browserOf(*controller_).model(); }
    FileListView& table() { return test::browserOf(*controller_).table(); }

    test::SshdFixture& server_ = test::SshdFixture::shared();
    WindowManager windows_{test::sharedDelegate().application(), test::testHomeTerminals()};
    TerminalWindowController* controller_ = nullptr;
};

TEST_F(RemoteFileBrowser, DropUploadsIntoTheShownFolderAndDownloadNeverOverwrites) {
    test::TempDir local;
    const std::string name = "report [draft].txt";
    std::ofstream(local / name) << "fresh copy";
    fs::remove(server_.home() / name);

    ASSERT_TRUE(table().acceptDrop({local / name}));
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), name) >= 0; }, 20.0))
        << model().statusMessage().value_or("");
    EXPECT_EQ(contentOf(server_.home() / name), "fresh copy");
    ASSERT_TRUE(waitUntil([&] { return model().statusMessage() == "Uploaded " + name; }));

    const int row = test::rowNamed(table(), name);
    EXPECT_EQ(
        test::labels(table().openContextMenu(row)),
        (std::vector<std::string>{
            "Quick Look", "Edit", "Open in Editor", "-", "Insert Path in Terminal", "Copy Path",
            "-", "Download \u201C" + name + "\u201D", "-", "Get Info", "-", "Refresh"}));

    const auto downloads = UserFolders::downloads();
    ASSERT_TRUE(downloads);
    std::ofstream(*downloads / name) << "already here";
    table().activateMenuAction("download");
    ASSERT_TRUE(waitUntil(
        [&] { return model().statusMessage() == "Downloaded " + name + " to Downloads"; }, 20.0))
        << model().statusMessage().value_or("");
    EXPECT_EQ(contentOf(*downloads / name), "already here");
    EXPECT_EQ(contentOf(*downloads / "report [draft] (1).txt"), "fresh copy");
    for (const auto& item : fs::directory_iterator(*downloads))
        EXPECT_FALSE(item.path().filename().string().starts_with(".quorvel-download"));
    fs::remove(server_.home() / name);
    fs::remove_all(*downloads);
}

TEST_F(RemoteFileBrowser, FailedDownloadSaysWhyAndLeavesNothing) {
    FileEntry missing;
    missing.directoryPath = server_.home().string();
    missing.name = "no-such-file";
    model().download({missing});
    ASSERT_TRUE(waitUntil(
        [&] { return model().statusMessage().value_or("").starts_with("Download failed: "); },
        20.0))
        << model().statusMessage().value_or("");
    const auto downloads = UserFolders::downloads();
    ASSERT_TRUE(downloads);
    EXPECT_TRUE(fs::is_empty(*downloads));
}

}  // namespace
}  // namespace quorvel
