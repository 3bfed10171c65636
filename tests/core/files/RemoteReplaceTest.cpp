#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/CancellationToken.h"
#include "core/files/RemoteReplace.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr auto kOwnerReadWriteGroupRead =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// Replacing files in a folder of the test server.
class RemoteReplaceTest : public ::testing::Test {
  protected:
    RemoteReplaceTest() {
        fs::remove_all(remote);
        fs::create_directories(remote);
    }
    ~RemoteReplaceTest() override { fs::remove_all(remote); }

    RemoteEndpoint endpoint() {
        return {sshd.user(), sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}};
    }
    // Hidden copies left in the folder.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(remote))
            if (item.path().filename().string().rfind(".quorvel", 0) == 0)
                names.push_back(item.path().filename());
        return names;
    }

    test::SshdFixture& sshd = test::SshdFixture::shared();
    fs::path remote = sshd.scratch() / "replace";
    test::TempDir local;
};

// A name from the host is only ever a word to the remote shell, the file keeps its mode, and
// a link stays a link to the new contents.
TEST_F(RemoteReplaceTest, ReplacesInPlaceKeepingModeAndLinks) {
    for (const std::string name :
         {"it's $(touch pwned) `touch pwned`.txt", "-n; touch pwned", "linked"}) {
        SCOPED_TRACE(name);
        const auto target = name == "linked" ? remote / "real file" : remote / name;
        test::writeFile(target, "old");
        fs::permissions(target, kOwnerReadWriteGroupRead);
        if (name == "linked") fs::create_symlink("real file", remote / name);
        test::writeFile(local / "new", "new " + name);
        RemoteReplace::replace(endpoint(), local / "new", (remote / name).string(), {});
        EXPECT_EQ(test::readFile(target), "new " + name);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kOwnerReadWriteGroupRead);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(remote / name)), name == "linked");
    }
    EXPECT_FALSE(fs::exists(remote / "pwned"));
    EXPECT_FALSE(fs::exists(sshd.home() / "pwned"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(RemoteReplaceTest, AFolderOfThatNameIsNotReplaced) {
    fs::create_directory(remote / "box");
    test::writeFile(local / "new", "new");
    EXPECT_ANY_THROW(RemoteReplace::replace(endpoint(), local / "new", remote.string(), "box", {}));
    EXPECT_TRUE(fs::is_directory(remote / "box"));
    EXPECT_TRUE(fs::is_empty(remote / "box"));
    EXPECT_TRUE(leftovers().empty());
}

// A copy cut off midway (the tab closed, the connection went) leaves the old file whole and
// no hidden copy behind.
TEST_F(RemoteReplaceTest, ACutCopyLeavesTheOldFileWhole) {
    test::writeFile(remote / "big", "old contents");
    { std::ofstream out(local / "big", std::ios::binary); }
    fs::resize_file(local / "big", 512LL * 1024 * 1024);
    CancellationToken token;
    std::atomic<bool> failed{false};
    std::thread copy([&] {
        try {
            RemoteReplace::replace(endpoint(), local / "big", (remote / "big").string(), token);
        } catch (const std::exception&) {
            failed = true;
        }
    });
    // Cut as soon as the hidden copy holds some of the new bytes.
    bool partial = false;
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    while (!partial && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& item : fs::directory_iterator(remote, error))
            if (item.path().filename().string().rfind(".quorvel", 0) == 0 &&
                fs::file_size(item.path(), error) > 0 && !error)
                partial = true;
        if (!partial) std::this_thread::yield();
    }
    token.cancel();
    copy.join();
    ASSERT_TRUE(partial);
    EXPECT_TRUE(failed);
    EXPECT_EQ(test::readFile(remote / "big"), "old contents");
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace quorvel
