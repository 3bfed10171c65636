#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "MainLoopWait.h"
#include "core/files/ConnectionProbe.h"
#include "core/files/FolderWatcher.h"
#include "core/files/RemoteDirectoryLister.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sessionId() {
    std::random_device device;
    std::ostringstream id;
    id << std::hex << (device() | 0x10000000u) << "-0000-4000-8000-000000000000";
    return id.str();
}

const ConnectionProbe::Timing kQuick{50ms, 10ms, 3};

TEST(ConnectionProbe, WithoutASocketItWaitsThenEnds) {
    bool ready = false;
    ConnectionProbe probe(
        std::nullopt, "me@db1", [&] { ready = true; }, kQuick);
    EXPECT_TRUE(probe.isRunning());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready; }));
    EXPECT_FALSE(probe.isRunning());
    EXPECT_EQ(probe.failedChecks(), 0);
}

// The owner drops the probe from its callback, as the browser does when it lists the home.
TEST(ConnectionProbe, MayBeDroppedFromItsOwnCallback) {
    test::TempDir dir;
    std::unique_ptr<ConnectionProbe> held;
    int ready = 0;
    held = std::make_unique<ConnectionProbe>((dir / "no.sock").string(), "me@db1",
                                             [&] {
                                                 ++ready;
                                                 held.reset();
                                             },
                                             kQuick);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready == 1; }));
    held = std::make_unique<ConnectionProbe>(
        std::nullopt, "me@db1",
        [&] {
            ++ready;
            held.reset();
        },
        kQuick);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready == 2; }));
    EXPECT_FALSE(held);
}

TEST(ConnectionProbe, GivesUpAfterTheLastFailedCheck) {
    test::TempDir dir;
    int ready = 0;
    ConnectionProbe probe((dir / "no.sock").string(), "me@db1", [&] { ++ready; }, kQuick);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready > 0; }));
    EXPECT_EQ(probe.failedChecks(), 3);
    EXPECT_FALSE(test::runMainLoopUntil([&] { return ready > 1; }, 0.3));

    // Stopped by its owner: it never reports.
    bool late = false;
    auto stopped = std::make_unique<ConnectionProbe>((dir / "no.sock").string(), "me@db1",
                                                     [&] { late = true; }, kQuick);
    stopped.reset();
    EXPECT_FALSE(test::runMainLoopUntil([&] { return late; }, 0.3));
}

TEST(ConnectionProbe, ALiveMasterEndsItAtTheFirstCheckAndCarriesTheListing) {
    auto& server = test::SshdFixture::shared();
    const auto socket = ConnectionSharing::muxSocketPath(sessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    const auto target = SSHArguments::forHost(server.user(), server.host(), server.port());
    arguments.insert(arguments.end(), target.begin(), target.end());
    test::SshMaster master(arguments);
    ASSERT_TRUE(master.waitForSocket(*socket, 30s)) << master.output();

    bool ready = false;
    ConnectionProbe probe(*socket, server.destination(), [&] { ready = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready; }));
    EXPECT_EQ(probe.failedChecks(), 0);
    const auto listing =
        RemoteDirectoryLister(server.destination(), server.port(), socket).list("~", {});
    EXPECT_EQ(listing.path, server.home().string());
}

class FolderWatch : public ::testing::Test {
  protected:
    FolderWatch() {
        std::ofstream(dir / "existing") << "x";
        watcher = FolderWatcher::start(dir.path().string(), [this] {
            ++reloads;
            // The browser replaces its watcher after every listing, so also from here.
            if (replaceOnReload)
                watcher = FolderWatcher::start(dir.path().string(), [this] { ++reloads; });
        });
    }
    // Waits out any reload that is due, and reports how many came.
    int settle() {
        test::runMainLoopUntil([] { return false; }, 0.8);
        return reloads;
    }
    test::TempDir dir;
    int reloads = 0;
    bool replaceOnReload = false;
    std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(FolderWatch, ABurstOfNewFilesReloadsOnce) {
    ASSERT_TRUE(watcher);
    replaceOnReload = true;
    for (int i = 0; i < 50; ++i) std::ofstream(dir / ("new" + std::to_string(i))) << "x";
    EXPECT_EQ(settle(), 1);
    fs::rename(dir / "new0", dir / "renamed");
    EXPECT_EQ(settle(), 2);
    fs::remove(dir / "renamed");
    EXPECT_EQ(settle(), 3);
}

TEST_F(FolderWatch, ChangesInsideAFileDoNotReload) {
    ASSERT_TRUE(watcher);
    std::ofstream(dir / "existing", std::ios::app) << "more";
    fs::permissions(dir / "existing", fs::perms(0600));
    fs::create_directory(dir / "sub");
    EXPECT_EQ(settle(), 1);  // the new folder
    std::ofstream(dir / "sub" / "inner") << "x";
    EXPECT_EQ(settle(), 1);
    watcher.reset();
    std::ofstream(dir / "after") << "x";
    EXPECT_EQ(settle(), 1);
}

}  // namespace
}  // namespace quorvel
