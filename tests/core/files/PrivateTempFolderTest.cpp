#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
        environment.set("XDG_CACHE_HOME", cache.path().string());
    }
    ~PrivateTempFolderTest() override { PrivateTempFolder::removeAll(); }
    test::TempDir runtime;
    test::TempDir cache;
    test::ScopedEnvironment environment;
};

std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that ends without cleaning up, as a crash or a kill ends it: it makes an edit copy
// (with the snapshot of an upload under way) and a preview, and ends at once.
void runThatIsKilled() {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto edit = PrivateTempFolder::makeSubfolder("edit", "db1.example");
        const auto preview = PrivateTempFolder::makeSubfolder("preview");
        if (!edit || !preview) ::_exit(1);
        std::ofstream(*edit / "notes.txt") << "unsent change";
        std::ofstream(*edit / ".quorvel-upload-notes.txt") << "unsent change";
        std::ofstream(*preview / "a.png") << "png";
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What a run left goes once it is over, its edit copies to Unsent Edits; what a run that
// still lives (here this test's own) holds stays, however old.
TEST_F(PrivateTempFolderTest, LeftoversOfEndedRunsGoAndTheirEditCopiesAreKept) {
    const auto root = PrivateTempFolder::root();
    ASSERT_TRUE(root);
    runThatIsKilled();
    const auto live = PrivateTempFolder::makeSubfolder("edit", "live.example");
    ASSERT_TRUE(live);
    std::ofstream(*live / "open.conf") << "being edited";
    // As an earlier version left them: right in the root, without a host.
    fs::create_directory(*root / "edit-OLD123");
    std::ofstream(*root / "edit-OLD123" / "app.ini") << "older";
    fs::create_directory(*root / "preview-OLD456");
    std::ofstream(*root / "preview-OLD456" / "x.txt") << "x";

    const auto kept = PrivateTempFolder::removeLeftovers();

    const auto unsent = cache / "Quorvel" / "Unsent Edits";
    std::vector<fs::path> expected = {unsent / "notes (db1.example).txt", unsent / "app.ini"};
    auto sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(contentOf(unsent / "notes (db1.example).txt"), "unsent change");
    EXPECT_EQ(contentOf(unsent / "app.ini"), "older");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(*root)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{live->parent_path()});
    EXPECT_EQ(contentOf(*live / "open.conf"), "being edited");

    // Cleared once: a later start finds nothing more to keep.
    EXPECT_TRUE(PrivateTempFolder::removeLeftovers().empty());
}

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
    // Both in this run's folder, which goes with them.
    EXPECT_EQ(first->parent_path(), second->parent_path());
    EXPECT_EQ(first->parent_path().parent_path(), *root);
    EXPECT_EQ(modeOf(*first) & 07777, 0700u);
    std::ofstream(*first / "copy") << "x";
    PrivateTempFolder::removeAll();
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_FALSE(fs::exists(first->parent_path()));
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
