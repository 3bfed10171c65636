/*
 * Tests how ConnectionSharing chooses and checks its socket folder. A socket path is the folder
 * plus the session's first eight characters and ".sock". The folder comes from the variable only
 * when it is absolute, and otherwise is /tmp/quorvel-mux-<uid>. The folder is checked on each
 * request: links, files, modes other than 0700 and other users' folders are refused, and a missing
 * folder is made again. sshHelperOptions adds socket options only for a path that still passes,
 * and isMuxMasterAlive is false when no master runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/ssh/ConnectionSharing.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// lstat reports a link's own mode. The mask keeps the permission bits plus setuid, setgid and
// sticky.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST(ConnectionSharingTest, SocketPathTakesTheFirstEightCharactersOfTheSession) {
    EXPECT_EQ(ConnectionSharing::muxSocketPath("E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                               std::string("/tmp/quorvel-mux-501")),
              "/tmp/quorvel-mux-501/E621E1F8.sock");
    // Without a folder there is no socket path.
    EXPECT_EQ(ConnectionSharing::muxSocketPath("E621E1F8-C36C", std::nullopt), std::nullopt);
}

TEST(ConnectionSharingTest, SocketFolderComesFromTheVariableWhenItHoldsAnAbsolutePath) {
    const auto standard = "/tmp/quorvel-mux-" + std::to_string(::getuid());
    test::ScopedEnvironment variables;
    variables.unset(ConnectionSharing::kDirectoryVariable);
    EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), standard);
    // A relative value is ignored, and the default folder is used.
    variables.set(ConnectionSharing::kDirectoryVariable, "mux");
    EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), standard);
    variables.set(ConnectionSharing::kDirectoryVariable, "/run/elsewhere/mux");
    EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), "/run/elsewhere/mux");
}

// The folder can vanish while the program runs and another user can put a link to a folder
// of theirs in its place; the next session must not get a socket path in there.
TEST(ConnectionSharingTest, FolderIsCheckedAgainOnEverySocketPath) {
    test::TempDir dir;
    const auto folder = dir / "mux";
    test::ScopedEnvironment variables;
    variables.set(ConnectionSharing::kDirectoryVariable, folder);
    EXPECT_EQ(ConnectionSharing::muxSocketPath("AAAAAAAA-1"), (folder / "AAAAAAAA.sock").string());

    fs::remove(folder);
    const auto planted = dir / "planted";
    fs::create_directory(planted);
    ::chmod(planted.c_str(), 0700);
    // The planted folder is private and owned by this user, but it is reached through a link, so
    // it is refused.
    fs::create_directory_symlink(planted, folder);
    EXPECT_EQ(ConnectionSharing::muxSocketPath("BBBBBBBB-2"), std::nullopt);

    fs::remove(folder);
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(ConnectionSharing::muxSocketPath("CCCCCCCC-3"), std::nullopt);

    fs::remove(folder);
    EXPECT_EQ(ConnectionSharing::muxSocketPath("DDDDDDDD-4"), (folder / "DDDDDDDD.sock").string())
        << "a folder that is gone is made again";
}

// A path handed out earlier is checked again before a job is pointed at it.
TEST(ConnectionSharingTest, HelpersLeaveOutASocketWhoseFolderWasReplaced) {
    test::TempDir dir;
    const auto folder = dir / "mux";
    test::ScopedEnvironment variables;
    variables.set(ConnectionSharing::kDirectoryVariable, folder);
    const auto socket = ConnectionSharing::muxSocketPath("EEEEEEEE-5");
    ASSERT_TRUE(socket);
    // With a socket there are eight options: the four base ones and four more.
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(socket).size(), 8u);

    fs::remove(folder);
    const auto planted = dir / "planted";
    fs::create_directory(planted);
    ::chmod(planted.c_str(), 0700);
    fs::create_directory_symlink(planted, folder);
    EXPECT_EQ(ConnectionSharing::checkedSocketPath(socket), std::nullopt);
    // Once the folder check fails, only the base options remain.
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(socket),
              (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
}

// The master, check and exit command lines run for real against the test sshd; what no real
// run shows is that a background job never stops to ask for a password.
TEST(ConnectionSharingTest, HelperJobsNeverPrompt) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(std::nullopt),
              (Args{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
}

TEST(ConnectionSharingTest, SocketFolderIsCreatedPrivateAndCheckedExactly) {
    test::TempDir dir;
    ::umask(022);
    auto fresh = dir / "fresh";
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(fresh), fresh.string());
    EXPECT_EQ(modeOf(fresh), 0700u);
    // An existing good folder is accepted again.
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(fresh), fresh.string());

    auto open = dir / "open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(open), std::nullopt);
    EXPECT_EQ(modeOf(open), 0755u) << "a refused folder is never changed";

    auto sticky = dir / "sticky";
    fs::create_directory(sticky);
    ::chmod(sticky.c_str(), 01700);
    // Sticky is refused even though the owner bits are right.
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(sticky), std::nullopt);

    auto file = dir / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(file), std::nullopt);

    auto link = dir / "link";
    fs::create_directory_symlink(fresh, link);
    // A link to a folder that passes is still refused.
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(link), std::nullopt);
}

TEST(ConnectionSharingTest, SocketFolderOfAnotherUserIsRefused) {
    test::TempDir dir;
    auto foreign = dir / "foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    // Giving a folder to another user needs privileges; without them the test is skipped.
    if (::chown(foreign.c_str(), ::getuid() + 1, ::getgid()) != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(foreign), std::nullopt);
    EXPECT_EQ(modeOf(foreign), 0700u) << "a refused folder is never changed";
}

// Cancelling a check is tested against a live master (SshServerTest).
TEST(ConnectionSharingTest, MasterCheckIsFalseWithoutAMaster) {
    test::TempDir dir;
    auto socket = (dir / "none.sock").string();
    // No socket file exists at that path, so the check must report no master.
    EXPECT_FALSE(
        ConnectionSharing::isMuxMasterAlive(socket, "root@127.0.0.1", CancellationToken()));
}
