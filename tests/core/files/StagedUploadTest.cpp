#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "base/CancellationToken.h"
#include "core/files/LocalCopy.h"
#include "core/files/StagedUpload.h"
#include "core/files/UploadsInFlight.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Replaces = StagedUpload::Replaces;

constexpr auto kOwnerReadWriteGroupRead =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
// A cap for a failing run, not a wait.
constexpr auto kCap = test::kWaitLimit;

void makeSparse(const fs::path& file, std::uintmax_t bytes) {
    { std::ofstream out(file, std::ios::binary); }
    fs::resize_file(file, bytes);
}

// Hidden items an upload left in folder.
std::vector<std::string> hiddenIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with(".quorvel")) names.push_back(item.path());
    return names;
}

// Whether some file inside a hidden upload folder in folder holds bytes yet.
bool stagingHoldsBytes(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (!item.path().filename().string().starts_with(StagedUpload::kPrefix)) continue;
        for (const auto& inner : fs::recursive_directory_iterator(item.path(), error))
            if (inner.is_regular_file(error) && fs::file_size(inner.path(), error) > 0 && !error)
                return true;
    }
    return false;
}

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kCap;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sets the modification time of path and everything in it back by minutes.
void age(const fs::path& path, int minutes) {
    const auto then = fs::file_time_type::clock::now() - std::chrono::minutes(minutes);
    for (const auto& item : fs::recursive_directory_iterator(path))
        fs::last_write_time(item.path(), then);
    fs::last_write_time(path, then);
}

// A tab's shared connection to the test server, which a test can kill as a network fault
// would.
class TabConnection {
  public:
    explicit TabConnection(test::SshdFixture& sshd) {
        std::ostringstream id;
        id << std::hex << (std::random_device()() | 0x10000000u);
        socket_ = *ConnectionSharing::muxSocketPath(id.str());
        auto arguments = ConnectionSharing::sshMasterOptions(socket_);
        const auto target = SSHArguments::forHost(sshd.user(), sshd.host(), sshd.port());
        arguments.insert(arguments.end(), target.begin(), target.end());
        master_ = std::make_unique<test::SshMaster>(arguments);
        up_ = master_->waitForSocket(socket_, kCap);
    }
    bool up() const { return up_; }
    // The helpers' options over this connection; fallBack false keeps them from making one
    // of their own once it is gone.
    std::vector<std::string> options(bool fallBack = true) const {
        auto options = ConnectionSharing::sshHelperOptions(socket_);
        if (!fallBack) options.insert(options.end(), {"-o", "ProxyCommand=false"});
        return options;
    }
    void kill() { ::kill(master_->pid(), SIGKILL); }

  private:
    std::string socket_;
    std::unique_ptr<test::SshMaster> master_;
    bool up_ = false;
};

// Uploads into a folder of the test server.
class StagedUploadTest : public ::testing::Test {
  protected:
    StagedUploadTest() {
        fs::remove_all(remote);
        fs::create_directories(remote);
    }
    ~StagedUploadTest() override { fs::remove_all(remote); }

    RemoteEndpoint endpoint(std::vector<std::string> options = {"-o", "BatchMode=yes"}) {
        return {sshd.user(), sshd.host(), sshd.port(), std::move(options)};
    }
    StagedUpload::Place place() { return {remote.string(), StagedUpload::stagingName()}; }

    // Runs the upload on a thread of its own, cuts it with cut once the hidden folder holds
    // some of its bytes, and returns how it failed.
    std::optional<StagedUpload::Failure> uploadCutBy(
        const RemoteEndpoint& to, const std::vector<StagedUpload::Item>& items,
        const std::function<void(CancellationToken&)>& cut) {
        CancellationToken token;
        std::optional<StagedUpload::Failure> failure;
        std::atomic<bool> ended{false};
        std::thread copy([&] {
            try {
                StagedUpload::upload(to, items, place(), token);
            } catch (const StagedUpload::Failure& error) {
                failure = error;
            } catch (const std::exception& error) {
                failure = StagedUpload::Failure(error.what(), std::nullopt);
            }
            ended = true;
        });
        waitFor([&] { return ended || stagingHoldsBytes(remote); });
        const bool endedBeforeTheCut = ended;
        cut(token);
        copy.join();
        EXPECT_FALSE(endedBeforeTheCut) << "the copy was not cut";
        return failure;
    }

    test::SshdFixture& sshd = test::SshdFixture::shared();
    fs::path remote = sshd.scratch() / "staged";
    test::TempDir local;
};

// A name from the host is only ever a word to the remote shell, the file keeps its mode, and
// a link stays a link to the new contents.
TEST_F(StagedUploadTest, AFileReplacesAFileInPlaceKeepingModeAndLinks) {
    for (const std::string name :
         {"it's $(touch pwned) `touch pwned`.txt", "-n; touch pwned", "linked"}) {
        SCOPED_TRACE(name);
        const auto target = name == "linked" ? remote / "real file" : remote / name;
        test::writeFile(target, "old");
        fs::permissions(target, kOwnerReadWriteGroupRead);
        if (name == "linked") fs::create_symlink("real file", remote / name);
        test::writeFile(local / "new", "new " + name);
        const auto path = (remote / name).string();
        StagedUpload::replaceFile(endpoint(), local / "new", path,
                                  StagedUpload::besideFile(path, StagedUpload::stagingName()), {});
        EXPECT_EQ(test::readFile(target), "new " + name);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kOwnerReadWriteGroupRead);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(remote / name)), name == "linked");
    }
    EXPECT_FALSE(fs::exists(remote / "pwned"));
    EXPECT_FALSE(fs::exists(sshd.home() / "pwned"));
    EXPECT_TRUE(hiddenIn(remote).empty());
}

// An edit's save replaces a file only: what took its place on the host meanwhile stays.
TEST_F(StagedUploadTest, AnEditsSaveNeverReplacesAFolder) {
    fs::create_directory(remote / "box");
    test::writeFile(local / "new", "new");
    const auto path = (remote / "box").string();
    try {
        StagedUpload::replaceFile(endpoint(), local / "new", path,
                                  StagedUpload::besideFile(path, StagedUpload::stagingName()), {});
        ADD_FAILURE() << "a folder was replaced";
    } catch (const StagedUpload::Failure& failure) {
        EXPECT_EQ(failure.message(),
                  "\u201Cbox\u201D is no longer a file on the host, so it was not replaced.");
    }
    EXPECT_TRUE(fs::is_directory(remote / "box"));
    EXPECT_TRUE(fs::is_empty(remote / "box"));
    EXPECT_TRUE(hiddenIn(remote).empty());
}

// New items, two of the same file name from different folders, and a name that something
// took meanwhile, which is left alone.
TEST_F(StagedUploadTest, NewItemsArePlacedWholeAndNothingIsOverwrittenUnasked) {
    fs::create_directories(local / "one" / "inner");
    fs::create_directories(local / "two");
    test::writeFile(local / "one" / "same.txt", "from one");
    test::writeFile(local / "two" / "same.txt", "from two");
    test::writeFile(local / "one" / "inner" / "deep.txt", "deep");
    test::writeFile(local / "taken.txt", "mine");
    test::writeFile(remote / "taken.txt", "theirs");
    const std::vector<StagedUpload::Item> items = {
        {local / "one" / "same.txt", "same.txt"},
        {local / "two" / "same.txt", "same (1).txt"},
        {local / "one" / "inner", "inner"},
        {local / "taken.txt", "taken.txt"},
    };
    EXPECT_EQ(StagedUpload::groupsFor(items), (std::vector<std::size_t>{0, 1, 0, 0}));
    try {
        StagedUpload::upload(endpoint(), items, place(), {});
        ADD_FAILURE() << "the taken name went unmentioned";
    } catch (const StagedUpload::Failure& failure) {
        EXPECT_EQ(failure.message(),
                  "\u201Ctaken.txt\u201D was not uploaded: an item of that name appeared in the "
                  "folder meanwhile.");
        EXPECT_FALSE(failure.leftBehind());
    }
    EXPECT_EQ(test::readFile(remote / "same.txt"), "from one");
    EXPECT_EQ(test::readFile(remote / "same (1).txt"), "from two");
    EXPECT_EQ(test::readFile(remote / "inner" / "deep.txt"), "deep");
    EXPECT_EQ(test::readFile(remote / "taken.txt"), "theirs");
    EXPECT_TRUE(hiddenIn(remote).empty());
}

// The old faults: a cut copy left part of a new file under its name, and a folder Replace
// removed the old folder before the copy. Cut by the tab (a cancel) or by the network (its
// connection killed), the host keeps what it had, whole, and nothing hidden.
TEST_F(StagedUploadTest, ACutUploadLeavesTheHostAsItWas) {
    makeSparse(local / "big", 512LL << 20);
    fs::create_directory(local / "box");
    test::writeFile(local / "box" / "a new one.txt", "new");
    makeSparse(local / "box" / "big", 512LL << 20);
    enum class Cut { cancel, killedConnection };
    struct Case {
        const char* what;
        StagedUpload::Item item;
        std::function<void()> before;
        std::function<void()> expectAfter;
    };
    const std::vector<Case> cases = {
        {"a new file",
         {local / "big", "big"},
         [] {},
         [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(remote / "big"))); }},
        {"a file replacing one",
         {local / "big", "big", Replaces::anything},
         [&] { test::writeFile(remote / "big", "old contents"); },
         [&] { EXPECT_EQ(test::readFile(remote / "big"), "old contents"); }},
        {"a folder replacing one",
         {local / "box", "box", Replaces::anything},
         [&] {
             fs::create_directory(remote / "box");
             test::writeFile(remote / "box" / "old.txt", "old");
         },
         [&] {
             std::vector<std::string> inside;
             for (const auto& item : fs::directory_iterator(remote / "box"))
                 inside.push_back(item.path().filename());
             EXPECT_EQ(inside, std::vector<std::string>{"old.txt"});
         }},
    };
    for (const auto cut : {Cut::cancel, Cut::killedConnection}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.what) +
                         (cut == Cut::cancel ? ", cancelled" : ", connection killed"));
            fs::remove_all(remote);
            fs::create_directories(remote);
            each.before();
            TabConnection connection(sshd);
            ASSERT_TRUE(connection.up());
            const auto failure = uploadCutBy(endpoint(connection.options()), {each.item},
                                             [&](CancellationToken& token) {
                                                 if (cut == Cut::cancel)
                                                     token.cancel();
                                                 else
                                                     connection.kill();
                                             });
            ASSERT_TRUE(failure);
            each.expectAfter();
            for (const auto& left : hiddenIn(remote)) ADD_FAILURE() << "left: " << left;
            if (cut == Cut::killedConnection) {
                EXPECT_TRUE(failure->message().ends_with(" Nothing of it was left on the host."))
                    << failure->message();
                EXPECT_EQ(failure->message().find("SFTP"), std::string::npos)
                    << "a lost connection taken for a host without SFTP";
            }
        }
    }
}

// Where the host can't be reached to remove a cut copy's part, the user hears so, and a later
// upload into that folder removes it once it stood unchanged for a while; a running one's
// stays.
TEST_F(StagedUploadTest, WhatACutUploadCouldNotRemoveGoesWithALaterOne) {
    makeSparse(local / "big", 512LL << 20);
    TabConnection connection(sshd);
    ASSERT_TRUE(connection.up());
    const auto failure = uploadCutBy(endpoint(connection.options(false)), {{local / "big", "big"}},
                                     [&](CancellationToken&) { connection.kill(); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(
        failure->message().ends_with(" What arrived stays hidden on the host; an upload "
                                     "into that folder clears it after ten minutes."))
        << failure->message();
    ASSERT_TRUE(failure->leftBehind());
    EXPECT_EQ(failure->leftBehind()->folder, remote.string());
    const auto left = remote / failure->leftBehind()->name;
    EXPECT_TRUE(stagingHoldsBytes(remote));
    EXPECT_FALSE(fs::exists(remote / "big"));

    const auto running = remote / (std::string(StagedUpload::kPrefix) + "running");
    fs::create_directories(running / "0");
    test::writeFile(running / "0" / "part", "arriving");
    age(left, StagedUpload::kStaleMinutes - 1);
    test::writeFile(local / "small", "small");
    StagedUpload::upload(endpoint(), {{local / "small", "small"}}, place(), {});
    EXPECT_TRUE(fs::exists(left)) << "removed while it may still be in use";

    age(left, StagedUpload::kStaleMinutes + 1);
    StagedUpload::upload(endpoint(), {{local / "small", "small (1)"}}, place(), {});
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running / "0" / "part"));
    EXPECT_EQ(test::readFile(remote / "small (1)"), "small");
}

// A small file system of its own on the host side, unmounted however the test ends.
class SmallFileSystem {
  public:
    SmallFileSystem(const fs::path& where, const std::string& size) : where_(where) {
        fs::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::uintmax_t available() const { return fs::space(where_).available; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

// The old fault: the host kept a file cut short (its tail zeros) under the real name, and
// its disk full.
TEST_F(StagedUploadTest, AFullDiskKeepsNothingAndGetsItsRoomBack) {
    SmallFileSystem disk(remote / "small disk", "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "Mounting a small tmpfs needs root (or CAP_SYS_ADMIN), which this run "
                        "lacks; the full-disk case is not checked.";
    const auto room = disk.available();
    test::writeFile(local / "log", std::string(8 << 20, 'x'));
    try {
        StagedUpload::upload(endpoint(), {{local / "log", "log"}},
                             {(remote / "small disk").string(), StagedUpload::stagingName()}, {});
        ADD_FAILURE() << "8 MB fitted into 4 MB";
    } catch (const StagedUpload::Failure& failure) {
        EXPECT_TRUE(failure.message().ends_with(" Nothing of it was left on the host."))
            << failure.message();
    }
    EXPECT_FALSE(fs::exists(remote / "small disk" / "log"));
    EXPECT_TRUE(hiddenIn(remote / "small disk").empty());
    EXPECT_EQ(disk.available(), room);
}

// A local tab's drop is a copy on this computer, staged the same way.
TEST(LocalCopyStaged, AFullDiskKeepsNothingUnderTheName) {
    test::TempDir dir;
    SmallFileSystem disk(dir / "small disk", "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "Mounting a small tmpfs needs root (or CAP_SYS_ADMIN), which this run "
                        "lacks; the full-disk case is not checked.";
    test::writeFile(dir / "log", std::string(8 << 20, 'x'));
    test::writeFile(dir / "note", "fits");
    EXPECT_ANY_THROW(LocalCopy::copyItems({dir / "log"}, dir / "small disk", {}));
    LocalCopy::copyItems({dir / "note"}, dir / "small disk", {});
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir / "small disk"))
        names.push_back(item.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"note"});
}

// A closing tab stops its uploads, removes what they staged while the connection lasts, and
// tells the user, whose window is gone.
TEST_F(StagedUploadTest, AClosingTabsUploadsStopAndTheUserIsTold) {
    makeSparse(local / "big", 512LL << 20);
    std::vector<std::string> told;
    auto uploads =
        std::make_shared<UploadsInFlight>([&](const std::string& title, const std::string& body) {
            told.push_back(title + "\n" + body);
        });
    // The removal's own limit is for a host that no longer answers, not a loaded machine.
    uploads->setRemovalLimit(test::kWaitLimit);
    const auto where = place();
    const auto id = uploads->reserve();
    uploads->add(
        id, {runInBackground<bool>(
                 [to = endpoint(), from = local / "big", where](const CancellationToken& token) {
                     StagedUpload::upload(to, {{from, "big"}}, where, token);
                     return true;
                 },
                 [](bool) { ADD_FAILURE() << "a cut upload answered"; }),
             endpoint(), where, "big", "Test Server"});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stagingHoldsBytes(remote); }, kCap));
    bool done = false;
    UploadsInFlight::close(uploads, [&] { done = true; });
    EXPECT_TRUE(uploads->empty());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, kCap));
    EXPECT_TRUE(hiddenIn(remote).empty());
    EXPECT_FALSE(fs::exists(remote / "big"));
    EXPECT_EQ(told, std::vector<std::string>{"Upload Stopped\nThe tab closed before the upload of "
                                             "big to \u201CTest Server\u201D ended. Nothing of it "
                                             "was left on the host."});

    bool closedEmpty = false;
    UploadsInFlight::close(uploads, [&] { closedEmpty = true; });
    EXPECT_TRUE(closedEmpty) << "nothing to wait for";
}

}  // namespace
}  // namespace quorvel
