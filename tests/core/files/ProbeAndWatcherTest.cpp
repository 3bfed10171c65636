#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/ConnectionProbe.h"
#include "core/files/FolderWatcher.h"
#include "core/files/RemoteDirectoryLister.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "support/MainLoopUntil.h"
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

// Runs a probe of the same timing to its end: what earlier probes still had to report has
// come by then.
void runAnotherProbe(const std::optional<std::string>& socket) {
    bool ready = false;
    ConnectionProbe later(
        socket, "me@db1", [&] { ready = true; }, kQuick);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ready; }));
}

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
    runAnotherProbe((dir / "no.sock").string());
    EXPECT_EQ(ready, 1);

    // Stopped by its owner: it never reports.
    bool late = false;
    auto stopped = std::make_unique<ConnectionProbe>((dir / "no.sock").string(), "me@db1",
                                                     [&] { late = true; }, kQuick);
    stopped.reset();
    runAnotherProbe((dir / "no.sock").string());
    EXPECT_FALSE(late);
}

TEST(ConnectionProbe, ALiveMasterEndsItAtTheFirstCheckAndCarriesTheListing) {
    auto& server = test::SshdFixture::shared();
    const auto socket = ConnectionSharing::muxSocketPath(sessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    const auto target = SSHArguments::forHost(server.user(), server.host(), server.port());
    arguments.insert(arguments.end(), target.begin(), target.end());
    test::SshMaster master(arguments);
    ASSERT_TRUE(master.waitForSocket(*socket)) << master.output();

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
            reloaded();
            // The browser replaces its watcher after every listing, so also from here.
            if (replaceOnReload)
                watcher = FolderWatcher::start(dir.path().string(), [this] { reloaded(); });
        });
    }
    // Each reload sees the folder as it is then.
    void reloaded() {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(dir.path()))
            names.insert(item.path().filename());
        seen.push_back(std::move(names));
    }
    // Which reload was the first to see the name (1 for the first), 0 when none came.
    int reloadThatSaw(const std::string& name) {
        test::runMainLoopUntil([&] { return firstSeeing(name) > 0; });
        return firstSeeing(name);
    }
    int firstSeeing(const std::string& name) const {
        for (std::size_t at = 0; at < seen.size(); ++at)
            if (seen[at].count(name)) return static_cast<int>(at) + 1;
        return 0;
    }
    int reloads() const { return static_cast<int>(seen.size()); }

    test::TempDir dir;
    std::vector<std::set<std::string>> seen;
    bool replaceOnReload = false;
    std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(FolderWatch, ABurstOfNewFilesReloadsOnce) {
    ASSERT_TRUE(watcher);
    replaceOnReload = true;
    // Each change is the next one's sentinel: a reload still due from it would come before the
    // one that sees the next.
    for (int i = 0; i < 50; ++i) std::ofstream(dir / ("new" + std::to_string(i))) << "x";
    EXPECT_EQ(reloadThatSaw("new49"), 1);
    fs::rename(dir / "new0", dir / "renamed");
    EXPECT_EQ(reloadThatSaw("renamed"), 2);
    fs::remove(dir / "renamed");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return reloads() >= 3; }));
    EXPECT_FALSE(seen[2].count("renamed"));
    std::ofstream(dir / "sentinel") << "x";
    EXPECT_EQ(reloadThatSaw("sentinel"), 4);
}

TEST_F(FolderWatch, ChangesInsideAFileDoNotReload) {
    ASSERT_TRUE(watcher);
    std::ofstream(dir / "existing", std::ios::app) << "more";
    fs::permissions(dir / "existing", fs::perms(0600));
    fs::create_directory(dir / "sub");
    EXPECT_EQ(reloadThatSaw("sub"), 1);  // the new folder
    EXPECT_EQ(reloads(), 1);

    // A watcher of the inner folder reloads when a reload of the outer one would have come;
    // a new name in the outer folder after that is the next reload there.
    int innerReloads = 0;
    auto inner = FolderWatcher::start((dir / "sub").string(), [&] { ++innerReloads; });
    ASSERT_TRUE(inner);
    std::ofstream(dir / "sub" / "inner") << "x";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return innerReloads > 0; }));
    std::ofstream(dir / "sentinel") << "x";
    EXPECT_EQ(reloadThatSaw("sentinel"), 2);

    // Once dropped it reloads no more; a new watcher of the folder hears the change meanwhile.
    watcher.reset();
    int laterReloads = 0;
    auto later = FolderWatcher::start(dir.path().string(), [&] { ++laterReloads; });
    ASSERT_TRUE(later);
    std::ofstream(dir / "after") << "x";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return laterReloads > 0; }));
    EXPECT_EQ(reloads(), 2);
}

}  // namespace
}  // namespace quorvel
