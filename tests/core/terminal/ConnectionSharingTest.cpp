#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/terminal/ConnectionSharing.h"
#include "support/TempDir.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Sets or clears one variable for the scope of a test and puts the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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
}

TEST(ConnectionSharingTest, SocketFolderComesFromTheVariableWhenItHoldsAnAbsolutePath) {
    const auto standard = "/tmp/quorvel-mux-" + std::to_string(::getuid());
    {
        ScopedVariable unset(ConnectionSharing::kDirectoryVariable, nullptr);
        EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), standard);
    }
    {
        ScopedVariable relative(ConnectionSharing::kDirectoryVariable, "mux");
        EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), standard);
    }
    ScopedVariable chosen(ConnectionSharing::kDirectoryVariable, "/run/elsewhere/mux");
    EXPECT_EQ(ConnectionSharing::socketDirectoryPath(), "/run/elsewhere/mux");
}

// The folder can vanish while the program runs and another user can put a link to a folder
// of theirs in its place; the next session must not get a socket path in there.
TEST(ConnectionSharingTest, FolderIsCheckedAgainOnEverySocketPath) {
    test::TempDir dir;
    const auto folder = dir / "mux";
    ScopedVariable chosen(ConnectionSharing::kDirectoryVariable, folder.c_str());
    EXPECT_EQ(ConnectionSharing::muxSocketPath("AAAAAAAA-1"), (folder / "AAAAAAAA.sock").string());

    fs::remove(folder);
    const auto planted = dir / "planted";
    fs::create_directory(planted);
    ::chmod(planted.c_str(), 0700);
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

TEST(ConnectionSharingTest, OptionLists) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(ConnectionSharing::sshMasterOptions("/s/A.sock"),
              (Args{"-o", "ControlMaster=auto", "-o", "ControlPersist=no", "-o",
                    "ControlPath=/s/A.sock"}));
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(std::nullopt),
              (Args{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}));
    EXPECT_EQ(ConnectionSharing::sshHelperOptions(std::string("/s/A.sock")),
              (Args{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o", "ControlMaster=no",
                    "-o", "ControlPath=/s/A.sock"}));
    EXPECT_EQ(ConnectionSharing::checkArguments("/s/A.sock", "root@db1"),
              (Args{"-O", "check", "-o", "ControlPath=/s/A.sock", "--", "root@db1"}));
    EXPECT_EQ(ConnectionSharing::exitArguments("/s/A.sock", "root@db1"),
              (Args{"-O", "exit", "-o", "ControlPath=/s/A.sock", "--", "root@db1"}));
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
    EXPECT_FALSE(
        ConnectionSharing::isMuxMasterAlive(socket, "root@127.0.0.1", CancellationToken()));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(ConnectionSharing::isMuxMasterAlive(socket, "root@127.0.0.1", cancelled));
}
