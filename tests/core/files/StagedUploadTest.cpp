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
#include "core/files/TransferCause.h"
#include "core/files/UploadsInFlight.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "platform/ProcessRunner.h"
#include "support/DropbearFixture.h"
#include "support/HostProgram.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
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
    explicit TabConnection(test::SshdFixture& sshd) : sshd_(sshd) {
        std::ostringstream id;
        id << std::hex << (std::random_device()() | 0x10000000u);
        socket_ = *ConnectionSharing::muxSocketPath(id.str());
        reconnect();
    }
    bool up() const { return up_; }
    // As a restarted session does: a new master on the same socket.
    void reconnect() {
        master_.reset();
        fs::remove(socket_);
        auto arguments = ConnectionSharing::sshMasterOptions(socket_);
        const auto target = SSHArguments::forHost(sshd_.user(), sshd_.host(), sshd_.port());
        arguments.insert(arguments.end(), target.begin(), target.end());
        master_ = std::make_unique<test::SshMaster>(arguments);
        up_ = master_->waitForSocket(socket_, kCap);
    }
    // The helpers' options over this connection; fallBack false keeps them from making one
    // of their own once it is gone.
    std::vector<std::string> options(bool fallBack = true) const {
        auto options = ConnectionSharing::sshHelperOptions(socket_);
        if (!fallBack) options.insert(options.end(), {"-o", "ProxyCommand=false"});
        return options;
    }
    void kill() { ::kill(master_->pid(), SIGKILL); }
    bool alive() { return master_->isRunning(); }

  private:
    test::SshdFixture& sshd_;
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

    // Runs the upload on a thread of its own, cuts it with cut once the moment has come (by
    // default: the hidden folder holds some of its bytes), and returns how it failed.
    std::optional<StagedUpload::Failure> uploadCutBy(
        const RemoteEndpoint& to, const std::vector<StagedUpload::Item>& items,
        const std::function<void(CancellationToken&)>& cut, std::function<bool()> moment = {}) {
        if (!moment) moment = [&] { return stagingHoldsBytes(remote); };
        test::TreeWatch changes(sshd.scratch());
        CancellationToken token;
        std::optional<StagedUpload::Failure> failure;
        std::atomic<bool> ended{false};
        std::thread copy([&] {
            try {
                StagedUpload::upload(to, items, place(), token);
            } catch (const StagedUpload::Failure& error) {
                failure = error;
            } catch (const std::exception& error) {
                failure = StagedUpload::Failure(error.what(), "", std::nullopt);
            }
            ended = true;
            changes.wake();
        });
        changes.waitUntil([&] { return ended || moment(); }, kCap);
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
        StagedUpload::upload(endpoint(), {StagedUpload::fileOver(local / "new", path)},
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
        StagedUpload::upload(endpoint(), {StagedUpload::fileOver(local / "new", path)},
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
// stays, and so does a folder of the user's whose name merely starts alike (the old fault:
// it went with what it held).
TEST_F(StagedUploadTest, WhatACutUploadCouldNotRemoveGoesWithALaterOne) {
    makeSparse(local / "big", 512LL << 20);
    TabConnection connection(sshd);
    ASSERT_TRUE(connection.up());
    const auto failure = uploadCutBy(endpoint(connection.options(false)), {{local / "big", "big"}},
                                     [&](CancellationToken&) { connection.kill(); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(
        failure->message().ends_with(" What arrived stays hidden on the host; an upload "
                                     "into that folder clears it after 10 minutes."))
        << failure->message();
    ASSERT_TRUE(failure->leftBehind());
    EXPECT_EQ(failure->leftBehind()->folder, remote.string());
    const auto left = remote / failure->leftBehind()->name;
    EXPECT_TRUE(stagingHoldsBytes(remote));
    EXPECT_FALSE(fs::exists(remote / "big"));

    const auto running = remote / StagedUpload::stagingName();
    fs::create_directories(running / "0");
    test::writeFile(running / "0" / "part", "arriving");
    const auto mine = remote / (std::string(StagedUpload::kPrefix) + "mine");
    fs::create_directories(mine);
    test::writeFile(mine / "keep.txt", "mine");
    age(mine, 2 * StagedUpload::kStaleMinutes);
    age(left, StagedUpload::kStaleMinutes - 1);
    test::writeFile(local / "small", "small");
    StagedUpload::upload(endpoint(), {{local / "small", "small"}}, place(), {});
    EXPECT_TRUE(fs::exists(left)) << "removed while it may still be in use";

    age(left, StagedUpload::kStaleMinutes + 1);
    StagedUpload::upload(endpoint(), {{local / "small", "small (1)"}}, place(), {});
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running / "0" / "part"));
    EXPECT_EQ(test::readFile(mine / "keep.txt"), "mine");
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
        // The cause in words, not scp's raw lines.
        EXPECT_EQ(failure.message(),
                  "There is no space left on the host. Nothing of it was left on the host.");
    }
    EXPECT_FALSE(fs::exists(remote / "small disk" / "log"));
    EXPECT_TRUE(hiddenIn(remote / "small disk").empty());
    EXPECT_EQ(disk.available(), room);
}

// Small hosts say the true cause too: the busybox host, whose SFTP says only "Failure" of a
// full disk and which has no df that works without /proc, and the Dropbear host, which has
// no SFTP service at all (the old fault called that a lost connection).
TEST(StagedUploadToSmallHosts, SaysWhyInWords) {
    auto& sshd = test::SshdFixture::shared();
    const auto& busybox = sshd.busyboxAccount();
    auto& dropbear = test::DropbearFixture::shared();
    test::TempDir local;
    test::writeFile(local / "big", std::string(256 << 10, 'x'));
    struct Case {
        RemoteEndpoint to;
        const test::BusyboxTree& tree;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {{busybox.user, sshd.host(), sshd.port(), {"-o", "BatchMode=yes"}},
         sshd.busyboxTree(),
         "There is no space left on the host."},
        {{"root", "127.0.0.1", dropbear.port(), {"-o", "BatchMode=yes"}},
         dropbear.tree(),
         "The host offers no SFTP service, which copying files needs."},
    };
    ASSERT_TRUE(sshd.busyboxTmpIsSmall()) << "no small file system for the busybox host's /tmp";
    for (const auto& c : cases) {
        try {
            StagedUpload::upload(c.to, {{local / "big", "big"}},
                                 {"/tmp", StagedUpload::stagingName()}, {});
            ADD_FAILURE() << c.to.host << ":" << c.to.port << ": the upload went through";
        } catch (const StagedUpload::Failure& failure) {
            EXPECT_EQ(failure.cause(), c.cause) << failure.message();
            EXPECT_EQ(failure.outcome(), "Nothing of it was left on the host.");
        }
        if (&c.tree == &sshd.busyboxTree()) {
            EXPECT_FALSE(fs::exists(c.tree.outside("/tmp/big")));
            EXPECT_TRUE(hiddenIn(c.tree.outside("/tmp")).empty());
        }
    }
}

// What scp and ssh complain of reaches the user as its cause in words, on one line.
TEST(TransferCause, SaysTheCauseInWordsOnOneLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"scp: /srv/x/.quorvel-upload-a/0/f: No space left on device\r\n",
         "There is no space left on the host."},
        {"mkdir: cannot create directory \u2018.quorvel-upload-a\u2019: Permission denied",
         "You have no permission to write there on the host."},
        {"scp: dest open \"/srv/f\": Read-only file system",
         "The folder is on a read-only file "
         "system on the host."},
        {"Connection closed by 127.0.0.1 port 2222\r\n", "The connection to the host was lost."},
        {"client_loop: send disconnect: Broken pipe", "The connection to the host was lost."},
        {"ssh: connect to host example.org port 22: Connection refused",
         "The host can\u2019t be reached."},
        {"me@example.org: Permission denied (publickey,password).",
         "The host refused the login. The tab\u2019s connection is gone, and work in the "
         "background never asks for a password: restart the session, or log in with a key or an "
         "ssh agent."},
        {"/usr/bin/scp: write remote \"/a\": Failure\r\n/usr/bin/scp: failed to upload file\n",
         "write remote \"/a\": Failure failed to upload file"},
    };
    for (const auto& [complaint, said] : cases) EXPECT_EQ(TransferCause::describe(complaint), said);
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
    auto progress = std::make_shared<StagedUpload::Progress>();
    uploads->add(id,
                 {runInBackground<bool>(
                      [to = endpoint(), from = local / "big", where, progress,
                       limits = uploads->limits()](const CancellationToken& token) {
                          StagedUpload::upload(to, {{from, "big"}}, where, token, progress, limits);
                          return true;
                      },
                      [](bool) { ADD_FAILURE() << "a cut upload answered"; }),
                  progress, "big", "Test Server"});
    test::TreeWatch changes(remote);
    ASSERT_TRUE(changes.runMainLoopUntil([&] { return stagingHoldsBytes(remote); }, kCap));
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

// The old fault: closing the tab while a Replace had moved the old folder aside removed the
// hidden folder, old folder and all, and said nothing was left. Closing waits for the placing,
// over the connection that lasts until then.
TEST_F(StagedUploadTest, ClosingTheTabDuringAReplaceWaitsForThePlacing) {
    fs::create_directory(remote / "box");
    test::writeFile(remote / "box" / "old.txt", "old");
    fs::create_directory(local / "box");
    test::writeFile(local / "box" / "new.txt", "new");
    const auto paused = sshd.scratch() / "mv-paused";
    fs::remove(paused);
    test::HostProgram mv(sshd, "mv", test::HostProgram::pausingBody("mv", "*/old*", paused));
    TabConnection connection(sshd);
    ASSERT_TRUE(connection.up());
    std::vector<std::string> told;
    auto uploads =
        std::make_shared<UploadsInFlight>([&](const std::string& title, const std::string& body) {
            told.push_back(title + "\n" + body);
        });
    const auto where = place();
    auto progress = std::make_shared<StagedUpload::Progress>();
    uploads->add(uploads->reserve(),
                 {runInBackground<bool>(
                      [to = endpoint(connection.options(false)), from = local / "box", where,
                       progress](const CancellationToken& token) {
                          StagedUpload::upload(to, {{from, "box", Replaces::anything}}, where,
                                               token, progress);
                          return true;
                      },
                      [](bool) { ADD_FAILURE() << "a stopped upload answered"; }),
                  progress, "box", "Test Server"});
    test::TreeWatch changes(sshd.scratch());
    ASSERT_TRUE(changes.runMainLoopUntil([&] { return fs::exists(paused); }, kCap));
    bool done = false;
    bool upWhenDone = false;
    UploadsInFlight::close(uploads, [&] {
        done = true;
        upWhenDone = connection.alive();
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }, kCap));
    EXPECT_TRUE(upWhenDone) << "the connection lasts until the placing ended";
    EXPECT_EQ(test::readFile(remote / "box" / "new.txt"), "new");
    EXPECT_FALSE(fs::exists(remote / "box" / "old.txt"));
    EXPECT_EQ(told, std::vector<std::string>{"Upload Stopped\nThe tab closed while the upload of "
                                             "box to \u201CTest Server\u201D was being put in "
                                             "place. It arrived whole."});
    EXPECT_TRUE(changes.waitUntil([&] { return hiddenIn(remote).empty(); }, kCap));
}

// The old faults: a cut during the last renames was reported as a failure ("ssh exited with
// status 255", or ssh's own "Connection closed by …") though the host finished them. Cut
// there, the upload says it can't tell yet, the host finishes by itself, and asking it later
// tells how it ended.
TEST_F(StagedUploadTest, ACutWhilePlacingIsUndecidedAndTheHostFinishes) {
    test::writeFile(local / "file", "new file");
    fs::create_directory(local / "box");
    test::writeFile(local / "box" / "new.txt", "new");
    struct Case {
        const char* what;
        StagedUpload::Item item;
        // After which move of the placing the connection goes.
        std::string moment;
        std::function<bool()> finished;
    };
    const std::vector<Case> cases = {
        {"a new file, once it stands under its name",
         {local / "file", "file"},
         "file",
         [&] { return test::readFile(remote / "file") == "new file"; }},
        {"a folder replacing one, once the old one is aside",
         {local / "box", "box", Replaces::anything},
         "*/old*",
         [&] {
             return test::readFile(remote / "box" / "new.txt") == "new" &&
                    !fs::exists(remote / "box" / "old.txt");
         }},
    };
    const auto paused = sshd.scratch() / "mv-paused";
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(remote);
        fs::create_directories(remote / "box");
        test::writeFile(remote / "box" / "old.txt", "old");
        fs::remove(paused);
        test::HostProgram mv(sshd, "mv", test::HostProgram::pausingBody("mv", each.moment, paused));
        TabConnection connection(sshd);
        ASSERT_TRUE(connection.up());
        const auto failure = uploadCutBy(
            endpoint(connection.options(false)), {each.item},
            [&](CancellationToken&) { connection.kill(); }, [&] { return fs::exists(paused); });
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->undecided()) << failure->message();
        EXPECT_NE(failure->message().find("can\u2019t tell yet whether it arrived"),
                  std::string::npos)
            << failure->message();
        for (const auto* raw : {"status", "Connection closed by", "\n"})
            EXPECT_EQ(failure->message().find(raw), std::string::npos) << failure->message();
        ASSERT_TRUE(failure->leftBehind());
        test::TreeWatch changes(remote);
        EXPECT_TRUE(
            changes.waitUntil([&] { return each.finished() && hiddenIn(remote).empty(); }, kCap));
        // Asked over the tab's connection once it is back, the host tells that it arrived.
        std::optional<std::string> settled;
        std::thread asking([&] {
            try {
                StagedUpload::settleWhenReachable(endpoint(connection.options(false)), {each.item},
                                                  *failure->leftBehind(), {},
                                                  std::chrono::milliseconds(100), kCap);
                settled = "arrived";
            } catch (const std::exception& error) {
                settled = error.what();
            }
        });
        connection.reconnect();
        asking.join();
        EXPECT_EQ(settled, "arrived");
    }
}

// The old faults: the name was tested and then moved to, so a folder that took it meanwhile
// got the upload inside it; and a Replace whose new item could not take the name, nor the
// old one go back, deleted the old one. Now a name is taken only while free, and the old
// item stays in the hidden folder, which the user is told of and no clean-up removes.
TEST_F(StagedUploadTest, PlacingTakesANameOnlyWhileItIsFreeAndNeverLosesTheOldItem) {
    fs::create_directory(remote / "box");
    test::writeFile(remote / "box" / "old.txt", "old");
    test::writeFile(local / "race", "mine");
    fs::create_directory(local / "box");
    test::writeFile(local / "box" / "new.txt", "new");
    // Someone makes a folder under the name just before the staged item is moved there.
    test::HostProgram mv(sshd, "mv",
                         "prev= last=\n"
                         "for a; do prev=$last; last=$a; done\n"
                         "case \"$prev\" in */0/race|*/0/box) [ -e \"$last\" ] || /bin/mkdir -- "
                         "\"$last\" ;; esac\n"
                         "exec /bin/mv \"$@\"\n");
    const auto where = place();
    try {
        StagedUpload::upload(endpoint(),
                             {{local / "race", "race"}, {local / "box", "box", Replaces::anything}},
                             where, {});
        ADD_FAILURE() << "nothing was said";
    } catch (const StagedUpload::Failure& failure) {
        const auto kept = (remote / where.name / "old-1").string();
        EXPECT_EQ(failure.message(),
                  "\u201Crace\u201D was not uploaded: an item of that name appeared in the folder "
                  "meanwhile. \u201Cbox\u201D could not take the old item\u2019s place, and the "
                  "old item could not be put back: it is kept in \u201C" +
                      kept + "\u201D on the host.");
        EXPECT_FALSE(failure.undecided());
    }
    EXPECT_TRUE(fs::is_directory(remote / "race"));
    EXPECT_TRUE(fs::is_empty(remote / "race")) << "moved into a folder that took the name";
    EXPECT_TRUE(fs::is_empty(remote / "box"));
    EXPECT_EQ(test::readFile(remote / where.name / "old-1" / "old.txt"), "old");

    // Kept past the time after which a cut upload's folder goes.
    age(remote / where.name, StagedUpload::kStaleMinutes + 1);
    test::writeFile(local / "later", "later");
    StagedUpload::upload(endpoint(), {{local / "later", "later"}}, place(), {});
    EXPECT_EQ(test::readFile(remote / where.name / "old-1" / "old.txt"), "old");
}

// The old fault: a host step that ran out of time (a hanging mkdir) was said to have left
// nothing, while it went on on the host and made the hidden folder later. Ended there,
// whether by the time limit or a stop, it leaves nothing indeed.
TEST_F(StagedUploadTest, AStepCutOnTheHostIsEndedThereBeforeNothingLeftIsSaid) {
    const auto hung = sshd.scratch() / "mkdir-hung";
    test::HostProgram mkdir(sshd, "mkdir",
                            test::HostProgram::hangingBody("mkdir", "*.quorvel-upload-*/*",
                                                           "*.quorvel-upload-*", hung));
    test::writeFile(local / "small", "small");
    for (const bool byTimeLimit : {true, false}) {
        SCOPED_TRACE(byTimeLimit ? "the time limit" : "a stop");
        fs::remove(hung);
        StagedUpload::Limits limits;
        limits.step = byTimeLimit ? std::chrono::seconds(5) : kCap;
        test::TreeWatch changes(sshd.scratch());
        CancellationToken token;
        std::optional<std::string> message;
        std::thread copy([&] {
            try {
                StagedUpload::upload(endpoint(), {{local / "small", "small"}}, place(), token, {},
                                     limits);
            } catch (const std::exception& error) {
                message = error.what();
            }
            changes.wake();
        });
        if (!byTimeLimit) {
            changes.waitUntil([&] { return !test::readFile(hung).empty(); }, kCap);
            token.cancel();
        }
        copy.join();
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, byTimeLimit ? "The host did not answer within 5 seconds. Nothing of "
                                          "it was left on the host."
                                        : "The operation was canceled. Nothing of it was left on "
                                          "the host.");
        EXPECT_TRUE(test::HostProgram::ended(hung)) << "the hanging mkdir still runs on the host";
        EXPECT_TRUE(hiddenIn(remote).empty());
    }
}

// Once the tab's connection is gone a job connects on its own, with keys or an agent only:
// it never asks for a password, and says why it failed.
TEST_F(StagedUploadTest, AJobOnItsOwnConnectionNeverAsksForAPassword) {
    const auto asked = local / "asked";
    const auto askpass = local / "askpass";
    test::writeFile(askpass, "#!/bin/sh\n: > '" + asked.string() + "'\necho wrong\n");
    fs::permissions(askpass, fs::perms::owner_all);
    test::ScopedEnvironment environment;
    environment.set("SSH_ASKPASS", askpass.string());
    environment.set("SSH_ASKPASS_REQUIRE", "force");
    environment.set("DISPLAY", ":0");
    test::writeFile(local / "file", "x");
    // The tab's socket is gone (never made here).
    const RemoteEndpoint alone{
        sshd.user(), sshd.host(), sshd.passwordPort(),
        ConnectionSharing::sshHelperOptions(ConnectionSharing::muxSocketPath("0badc0de"))};
    try {
        StagedUpload::upload(alone, {{local / "file", "file"}}, place(), {});
        ADD_FAILURE() << "a host that takes no key let the job in";
    } catch (const StagedUpload::Failure& failure) {
        EXPECT_EQ(failure.message(),
                  "The host refused the login. The tab\u2019s connection is gone, and work in the "
                  "background never asks for a password: restart the session, or log in with a "
                  "key or an ssh agent. Nothing of it was left on the host.");
    }
    EXPECT_FALSE(fs::exists(asked)) << "the job asked for a password";
    // The host does ask for one: ssh outside batch mode would have.
    ProcessRunner::run("/usr/bin/ssh",
                       {"-o", "NumberOfPasswordPrompts=1", "-p",
                        std::to_string(sshd.passwordPort()), sshd.destination(), "true"},
                       {});
    EXPECT_TRUE(fs::exists(asked));
}

}  // namespace
}  // namespace quorvel
