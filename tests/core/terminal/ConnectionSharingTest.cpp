#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/terminal/ConnectionSharing.h"
#include "support/TempDir.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(ConnectionSharing::muxSocketPath("E621E1F8-C36C", std::nullopt), std::nullopt);
    EXPECT_EQ(ConnectionSharing::socketDirectoryPath(),
              "/tmp/quorvel-mux-" + std::to_string(::getuid()));
}

TEST(ConnectionSharingTest, OptionLists) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(ConnectionSharing::sshMasterOptions("/s/A.sock"),
              (Args{"-o", "ControlMaster=auto", "-o", "ControlPath=/s/A.sock"}));
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(std::nullopt),
              (Args{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(std::string("/s/A.sock")),
              (Args{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o", "ControlMaster=no", "-o",
                    "ControlPath=/s/A.sock"}));
    EXPECT_EQ(ConnectionSharing::checkArguments("/s/A.sock", "root@db1"),
              (Args{"-O", "check", "-o", "ControlPath=/s/A.sock", "--", "root@db1"}));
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
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(sticky), std::nullopt);

    auto file = dir / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(file), std::nullopt);

    auto link = dir / "link";
    fs::create_directory_symlink(fresh, link);
    EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(link), std::nullopt);

    auto foreign = dir / "foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    if (::getuid() == 0 && ::chown(foreign.c_str(), 12345, 12345) == 0) {
        EXPECT_EQ(ConnectionSharing::checkedSocketDirectory(foreign), std::nullopt);
    }
}

TEST(ConnectionSharingTest, MasterCheckIsFalseWithoutAMasterOrWhenCancelled) {
    test::TempDir dir;
    auto socket = (dir / "none.sock").string();
    EXPECT_FALSE(ConnectionSharing::isMuxMasterAlive(socket, "root@127.0.0.1", CancellationToken()));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(ConnectionSharing::isMuxMasterAlive(socket, "root@127.0.0.1", cancelled));
}
