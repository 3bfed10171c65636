#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/files/PrivateTempFolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode;
}

class PrivateTempFolderTest : public ::testing::Test {
  protected:
    PrivateTempFolderTest() {
        fs::permissions(runtime.path(), fs::perms(0700));
        environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    }
    test::TempDir runtime;
    test::ScopedEnvironment environment;
};

TEST_F(PrivateTempFolderTest, CopiesGoIntoAPrivateFolderThatIsRemovedAfterwards) {
    const auto root = PrivateTempFolder::root();
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, runtime / "Quorvel");
    EXPECT_EQ(modeOf(*root) & 07777, 0700u);
    struct stat info {};
    ASSERT_EQ(::stat(root->c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());

    const auto first = PrivateTempFolder::makeSubfolder("preview");
    const auto second = PrivateTempFolder::makeSubfolder("edit");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), *root);
    EXPECT_EQ(modeOf(*first) & 07777, 0700u);
    std::ofstream(*first / "copy") << "x";
    PrivateTempFolder::removeAll();
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_FALSE(fs::exists(*second));
}

TEST_F(PrivateTempFolderTest, AFolderOthersCouldReachIsNeverUsed) {
    const auto elsewhere = runtime / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms(0700));
    fs::create_directory_symlink(elsewhere, runtime / "Quorvel");
    auto root = PrivateTempFolder::root();
    EXPECT_TRUE(!root || *root != runtime / "Quorvel");
    if (auto folder = PrivateTempFolder::makeSubfolder("x")) {
        EXPECT_NE(folder->parent_path(), runtime / "Quorvel");
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }

    fs::remove(runtime / "Quorvel");
    fs::create_directory(runtime / "Quorvel");
    fs::permissions(runtime / "Quorvel", fs::perms(0755));
    root = PrivateTempFolder::root();
    EXPECT_TRUE(!root || *root != runtime / "Quorvel");
    PrivateTempFolder::removeAll();
}

}  // namespace
}  // namespace quorvel
