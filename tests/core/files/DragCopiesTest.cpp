#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/files/DragCopies.h"
#include "support/ManualTimers.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kKept = DragCopies::kKeptAfterDrag;

fs::perms permissionsOf(const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

// Removal runs on a worker thread: waits for its result on the copies' folder.
bool eventually(const std::function<bool()>& done) {
    return test::TreeWatch(DragCopies::root().value()).waitUntil(done);
}

class DragCopiesTest : public ::testing::Test {
  protected:
    DragCopiesTest() {
        // A cache folder that does not exist yet, as on a fresh account.
        environment.set("XDG_CACHE_HOME", (home / "cache").string());
        fs::permissions(runtime.path(), fs::perms::owner_all);
        environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    }

    // What one read of a drag copies.
    fs::path stagedCopy() {
        const auto folder = DragCopies::makeFolder();
        if (!folder) {
            ADD_FAILURE() << "no folder for the copies";
            return {};
        }
        std::ofstream(*folder / "report.txt") << "copied from the host";
        return *folder;
    }

    test::TempDir home;
    test::TempDir runtime;
    test::ScopedEnvironment environment;
    test::ManualTimers timers;
};

TEST_F(DragCopiesTest, CopiesAreStagedOnDiskInAPrivateFolderOfTheCache) {
    const auto root = home / "cache" / "Quorvel" / "Drag Copies";
    const auto first = DragCopies::makeFolder();
    const auto second = DragCopies::makeFolder();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), root);
    EXPECT_EQ(DragCopies::root(), root);
    EXPECT_EQ(permissionsOf(root), fs::perms::owner_all);
    EXPECT_EQ(permissionsOf(root.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(permissionsOf(*first), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(runtime.path()));

    // A link in its place, or a folder others can read, is never used.
    fs::remove_all(root);
    test::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), root);
    EXPECT_FALSE(DragCopies::makeFolder());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    fs::remove(root);
    fs::create_directory(root);
    fs::permissions(root, fs::perms(0755));
    EXPECT_FALSE(DragCopies::makeFolder());
    EXPECT_TRUE(fs::is_empty(root));
}

// The drop target says it is done once it has read the file list, and GNOME Files copies
// from the files after that: they go only a generous while after the drag has ended and
// every read of it is over.
TEST_F(DragCopiesTest, CopiesGoAGenerousWhileAfterTheDragAndItsLastCopyAreOver) {
    EXPECT_GE(DragCopies::kKeptAfterDrag, 5min);
    auto copies = DragCopies::create(timers.starter());
    copies->copyStarted();
    const auto first = stagedCopy();
    copies->copyFinished(first);
    EXPECT_EQ(timers.pending(kKept), 0) << "the drag goes on";

    copies->copyStarted();  // a second drop target reads the drag
    copies->dragEnded();
    EXPECT_EQ(timers.pending(kKept), 0) << "a copy is still being made";
    const auto second = stagedCopy();
    copies->copyFinished(second);
    EXPECT_EQ(timers.pending(kKept), 1);

    // A read that comes late holds the removal back until it is over; a failed one kept
    // nothing of its own.
    copies->copyStarted();
    EXPECT_EQ(timers.pending(kKept), 0);
    copies->copyFinished(std::nullopt);
    copies->dragEnded();
    ASSERT_EQ(timers.pending(kKept), 1);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second));

    ASSERT_TRUE(timers.fire(kKept));
    EXPECT_TRUE(eventually([&] { return !fs::exists(first) && !fs::exists(second); }));
    EXPECT_TRUE(fs::exists(first.parent_path()));

    // A drag nobody dropped, or whose every copy failed, leaves nothing to remove.
    auto nothing = DragCopies::create(timers.starter());
    nothing->copyStarted();
    nothing->copyFinished(std::nullopt);
    nothing->dragEnded();
    EXPECT_EQ(timers.pending(kKept), 0);
}

// A run that ended before its copies' time was up left them behind. The next start removes
// them in the background, except those recent enough that a receiver may still read them.
TEST_F(DragCopiesTest, LeftoversOfEarlierRunsGoAtTheNextStart) {
    const auto old = stagedCopy();
    fs::create_directories(old / "dragged folder" / "inner");
    std::ofstream(old / "dragged folder" / "inner" / "big.iso") << "60 MB of it";
    const auto recent = stagedCopy();
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(old, now - 1h);
    fs::last_write_time(recent, now - 1min);

    DragCopies::removeLeftoversInBackground();
    EXPECT_TRUE(eventually([&] { return !fs::exists(old); }));
    EXPECT_TRUE(fs::exists(recent / "report.txt"));
}

}  // namespace
}  // namespace quorvel
