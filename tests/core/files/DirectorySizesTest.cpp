/*
 * Tests DirectorySizes, which measures folders by running du through a tool runner and reports
 * each size as pending, measured or unavailable. Pure cases check how du's output becomes a size
 * and how sizes are labelled. Fixture tests run real du over a temporary tree and spin the main
 * loop until results land. Calculators that share a FolderSizeCache also share its limit on
 * running measurements, queue the rest in name order, and let an inspected folder start beside
 * them. They reuse a size the cache holds for the same host unless the folder's modification time
 * changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/DirectorySizes.h"
#include "core/files/FolderSizeCache.h"
#include "core/files/LocalDirectoryLister.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "support/MainLoopUntil.h"
#include "support/ScopedEnvironment.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Kind = FileEntry::Kind;

// Builds a directory entry from a parent path and a name only; its modification time and other
// fields keep their defaults.
FileEntry folder(std::string parent, std::string name) {
    FileEntry entry;
    entry.directoryPath = std::move(parent);
    entry.name = std::move(name);
    entry.kind = Kind::Case::directory;
    return entry;
}

// Builds a finished du run; timedOut defaults to false, so only the timed-out case passes it.
CommandOutcome outcome(std::int32_t status, std::string output, bool timedOut = false) {
    CommandOutcome made;
    made.status = status;
    made.standardOutput = std::move(output);
    made.timedOut = timedOut;
    return made;
}

TEST(DirectorySizes, ParsesTheLastTotalOfDu) {
    // du reports kilobytes, so 2048 becomes 2048 × 1024 = 2097152 bytes. A nonzero status with a
    // total still gives a measured but incomplete size. With several lines only the last counts:
    // 12 gives 12288. A trailing CR and blank line are tolerated, but a leading space, text with
    // no number, a count too large to convert and a timeout all give unavailable. A nullopt
    // outcome stands for a run that threw.
    const std::vector<std::pair<std::optional<CommandOutcome>, DirectorySize>> cases = {
        {outcome(0, "2048\t/srv\n"), DirectorySize::measured(2097152, true)},
        {outcome(1, "2048\t/srv\n"), DirectorySize::measured(2097152, false)},
        {outcome(0, "5\t/a\n12\t/srv\n"), DirectorySize::measured(12288, true)},
        {outcome(0, "12\t/srv\r\n\n"), DirectorySize::measured(12288, true)},
        {outcome(0, "0\t/srv\n"), DirectorySize::measured(0, true)},
        {outcome(1, ""), DirectorySize::unavailable()},
        {outcome(0, " 12\t/srv\n"), DirectorySize::unavailable()},
        {outcome(0, "du: cannot read\n"), DirectorySize::unavailable()},
        {outcome(0, "99999999999999999999\t/srv\n"), DirectorySize::unavailable()},
        {outcome(0, "9007199254740993\t/srv\n"), DirectorySize::unavailable()},
        {outcome(-1, "", true), DirectorySize::unavailable()},
        // NUL-ended records: a line break belongs to the name.
        {outcome(0, std::string("12\t/srv/a\nb\0", 12)), DirectorySize::measured(12288, true)},
        {outcome(0, std::string("Hello\n7\t/a\n3\0", 13)), DirectorySize::measured(7168, true)},
        {outcome(0, std::string("\0", 1)), DirectorySize::unavailable()},
        {std::nullopt, DirectorySize::unavailable()},
    };
    // For a failing case, the message shows the du output, or "thrown" when there was no outcome.
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(DirectorySizes::parseDuOutput(given), expected)
            << (given ? given->standardOutput : "thrown");
}

// The command, run on every host shell: hostscripts_tests (ToolScripts).
TEST(DirectorySizes, Labels) {
    // Fixes the locale, so the expected labels below can be written as literal text.
    test::ScopedEnvironment environment;
    environment.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(DirectorySize::pending().label(), "\u2026");
    EXPECT_EQ(DirectorySize::unavailable().label(), "\u2013");
    // 2000 bytes shows as 2.0 kB, so kB here means 1000 bytes. An incomplete size gets the ≥
    // prefix on the same figure.
    EXPECT_EQ(DirectorySize::measured(2000, true).label(), "2.0 kB");
    EXPECT_EQ(DirectorySize::measured(2000, false).label(), "\u2265 2.0 kB");
    EXPECT_EQ(DirectorySize::measured(0, true).label(), "0 bytes");
}

// Real du runs on this computer over a folder of ten subfolders.
class FolderSizes : public ::testing::Test {
  protected:
    // Creates d9 down to d0, so the listing holds them in reverse name order: listing[0] is d9,
    // listing[9] is d0, and the last entry is a one-byte regular file. Each folder holds 5000
    // bytes under inner/data, giving du something to count.
    FolderSizes() {
        for (int i = 9; i >= 0; --i) {
            const std::string name{'d', static_cast<char>('0' + i)};
            fs::create_directories(dir / name / "inner");
            std::ofstream(dir / name / "inner" / "data") << std::string(5000, 'x');
            listing.push_back(folder(dir.path().string(), name));
        }
        std::ofstream(dir / "file") << "x";
        listing.push_back(LocalDirectoryLister::makeEntry("file", dir.path().string()));
        // Counts size-change notifications, so tests can check how many an inspect raises.
        sizes.signal_sizes_changed().connect([this] { ++notifications; });
    }

    // Regular files are skipped. A folder with no size yet, or one still pending or unavailable,
    // makes the answer false.
    bool allMeasured(const std::vector<FileEntry>& entries) const {
        for (const auto& entry : entries) {
            if (!entry.kind.isDirectory()) continue;
            const auto size = sizes.size(entry.id());
            if (!size || !size->isMeasured()) return false;
        }
        return true;
    }

    test::TempDir dir;
    std::vector<FileEntry> listing;
    FolderSizeCache ownCache;
    // Members initialize in declaration order, so ownCache must be declared before sizes, which
    // takes it by reference.
    DirectorySizes sizes{std::make_unique<LocalToolRunner>(), ownCache};
    int notifications = 0;
};

// Name order starts d0, d1 and d2 and queues d3 to d9. So d9, listed first, is still pending: it
// shows an ellipsis and sorts as -1.
TEST_F(FolderSizes, MeasuresThreeAtATimeInNameOrder) {
    sizes.inspect(listing);
    EXPECT_EQ(sizes.runningCount(), 3u);
    ASSERT_EQ(sizes.queue().size(), 7u);
    EXPECT_EQ(sizes.queue().front(), (dir / "d3").string());
    EXPECT_EQ(sizes.queue().back(), (dir / "d9").string());
    EXPECT_EQ(sizes.sizeText(listing[0]), "\u2026");
    EXPECT_EQ(sizes.sortKey(listing[0]), -1);
    EXPECT_EQ(notifications, 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allMeasured(listing); }));
    const auto d0 = *sizes.size((dir / "d0").string());
    EXPECT_TRUE(d0.complete());
    // du also counts the directories' own blocks, so the total is at least the 5000 data bytes,
    // not exactly that.
    EXPECT_GE(d0.bytes(), 5000);
    EXPECT_EQ(sizes.sortKey(listing[9]), d0.bytes());
    // A regular file needs no run: its sort key and label come from its own one-byte size.
    EXPECT_EQ(sizes.sortKey(listing.back()), 1);
    EXPECT_EQ(sizes.sizeText(listing.back()), "1 byte");
    EXPECT_EQ(sizes.runningCount(), 0u);

    // Coming back costs nothing: the sizes are kept.
    sizes.inspect(listing);
    EXPECT_EQ(sizes.runningCount(), 0u);
}

// The first inspect starts d0 to d2. Marking d0 inspected lets its run survive the next inspect.
// That inspect cancels d1 and d2, drops their entries and starts a run for a folder that does not
// exist.
TEST_F(FolderSizes, LeavingAFolderCancelsItsRunsButNotTheInspectedOne) {
    sizes.inspect(listing);
    const auto inspected = listing[9];  // d0, running
    sizes.setInspected(inspected);
    sizes.inspect({folder(dir.path().string(), "elsewhere-none")});
    EXPECT_EQ(sizes.runningCount(), 2u);  // the inspected run and the new folder's
    EXPECT_FALSE(sizes.size((dir / "d1").string()));
    EXPECT_FALSE(sizes.size((dir / "d5").string()));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sizes.runningCount() == 0; }));
    EXPECT_TRUE(sizes.size(inspected.id())->isMeasured());
    EXPECT_FALSE(sizes.size((dir / "d1").string()));  // a late result of a cancelled run
    // du fails on the missing folder, so its size ends up unavailable rather than staying pending.
    EXPECT_EQ(*sizes.size((dir / "elsewhere-none").string()), DirectorySize::unavailable());
}

TEST_F(FolderSizes, TheInspectedFolderStartsBesideTheThree) {
    sizes.inspect(listing);
    // d9 is taken from the back of the queue and started as a fourth run, leaving six queued.
    sizes.setInspected(listing[0]);  // d9, queued last
    EXPECT_EQ(sizes.runningCount(), 4u);
    EXPECT_EQ(sizes.queue().size(), 6u);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allMeasured(listing); }));
    // Once d9 is measured, inspecting it again starts nothing. Inspecting a regular file clears
    // the inspected folder.
    sizes.setInspected(listing[0]);
    EXPECT_EQ(sizes.runningCount(), 0u);
    sizes.setInspected(listing.back());
    EXPECT_FALSE(sizes.inspected());
}

TEST_F(FolderSizes, ForgetMeasuresAgainAndCancelAllDropsPendingMarks) {
    sizes.inspect(listing);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allMeasured(listing); }));
    // The folder does not exist; it is only there to hold an inspected run open when forget
    // restarts the listing.
    sizes.setInspected(folder(dir.path().string(), "inspect-me"));
    sizes.forget(listing);
    // The inspected folder's run counts towards the three.
    EXPECT_EQ(sizes.runningCount(), 3u);
    EXPECT_TRUE(sizes.size((dir / "d0").string())->isPending());
    EXPECT_TRUE(sizes.size((dir / "inspect-me").string())->isPending());
    sizes.cancelAll();
    EXPECT_EQ(sizes.runningCount(), 0u);
    EXPECT_TRUE(sizes.queue().empty());
    EXPECT_TRUE(sizes.sizes().empty());
    // A cancelled run's answer never lands: the runs started after it end later.
    sizes.inspect(listing);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allMeasured(listing); }));
    EXPECT_FALSE(sizes.size((dir / "inspect-me").string()));
}

// Two tabs' calculators over one cache and limit.
class SharedFolderSizes : public FolderSizes {
  protected:
    // This cache is separate from the base fixture's ownCache, so the base calculator's runs do
    // not take its slots.
    FolderSizeCache cache;
    DirectorySizes first{std::make_unique<LocalToolRunner>(), cache};
    DirectorySizes second{std::make_unique<LocalToolRunner>(), cache};
    // The same local runner is used under a different host key, so its cache entries are kept
    // apart from the other two calculators'.
    DirectorySizes remote{std::make_unique<LocalToolRunner>(), cache, "admin@db:22"};

    // Same test as allMeasured, but against whichever calculator is passed in.
    bool measured(DirectorySizes& calculator, const std::vector<FileEntry>& entries) const {
        for (const auto& entry : entries)
            if (entry.kind.isDirectory() &&
                !(calculator.size(entry.id()) && calculator.size(entry.id())->isMeasured()))
                return false;
        return true;
    }
};

TEST_F(SharedFolderSizes, TabsShareThreeRunsAndMeasureAFolderOnce) {
    std::vector<FileEntry> own;
    for (int i = 0; i < 4; ++i) {
        const auto name = "other" + std::to_string(i);
        fs::create_directories(dir / name);
        own.push_back(folder(dir.path().string(), name));
    }
    int most = 0;
    // Records the peak number of running measurements in the shared cache each time either tab
    // reports a change.
    auto watch = [&] { most = std::max(most, cache.runningCount()); };
    first.signal_sizes_changed().connect(watch);
    second.signal_sizes_changed().connect(watch);
    first.inspect(listing);
    second.inspect(own);
    // The first tab fills all three shared slots, so the second tab queues its four folders and
    // starts none.
    EXPECT_EQ(first.runningCount(), 3u);
    EXPECT_EQ(second.runningCount(), 0u);
    EXPECT_EQ(second.queue().size(), 4u);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return measured(first, listing) && measured(second, own); }));
    EXPECT_LE(most, FolderSizeCache::kMaxRuns);
    EXPECT_EQ(cache.runningCount(), 0);

    // Another tab on the same machine finds the sizes; another machine measures its own.
    second.inspect(listing);
    EXPECT_EQ(second.runningCount(), 0u);
    EXPECT_EQ(second.size(listing[0].id()), first.size(listing[0].id()));
    remote.inspect(listing);
    // Sizes cached for another host do not count, so this calculator starts its own three runs. It
    // is cancelled so no runs outlive the test.
    EXPECT_EQ(remote.runningCount(), 3u);
    remote.cancelAll();
}

// Counts the du runs it starts, whoever asked; runs go on worker threads.
class CountingRunner : public LocalToolRunner {
  public:
    explicit CountingRunner(std::atomic<int>& runs) : runs_(runs) {}
    // A clone counts into the same atomic total, so every copy of a tab's runner adds to one
    // count.
    std::unique_ptr<HostToolRunner> clone() const override {
        return std::make_unique<CountingRunner>(runs_);
    }

  protected:
    // Counted when the script is built, which happens once for each du run started.
    Invocation scriptInvocation(const std::string& script) const override {
        ++runs_;
        return LocalToolRunner::scriptInvocation(script);
    }

  private:
    std::atomic<int>& runs_;
};

// A held start still measures once the delay is over.
TEST_F(FolderSizes, AHeldStartMeasuresAfterItsDelay) {
    // With a start delay, inspect holds the runs back, so none are running at first and the
    // folders show as pending.
    sizes.setStartDelay(std::chrono::milliseconds(50));
    sizes.inspect(listing);
    EXPECT_EQ(sizes.runningCount(), 0u);
    EXPECT_EQ(sizes.sizeText(listing[0]), "\u2026");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allMeasured(listing); }));
}

// Tabs opened one after another over the same folder: each folder is measured once, by
// whichever tab got to it first, and a tab only passed through starts nothing.
TEST_F(SharedFolderSizes, TabsOverOneFolderMeasureEachFolderOnce) {
    std::atomic<int> runs = 0;
    DirectorySizes oneTab{std::make_unique<CountingRunner>(runs), cache};
    DirectorySizes nextTab{std::make_unique<CountingRunner>(runs), cache};
    DirectorySizes passedThrough{std::make_unique<CountingRunner>(runs), cache};
    // A 60-second delay keeps this tab held for the whole test; cancelAll must clear both the hold
    // and its pending marks.
    passedThrough.setStartDelay(std::chrono::seconds(60));
    oneTab.inspect(listing);
    nextTab.inspect(listing);
    passedThrough.inspect(listing);
    EXPECT_EQ(nextTab.runningCount(), 0u);
    EXPECT_TRUE(passedThrough.startHeld());
    passedThrough.cancelAll();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return measured(oneTab, listing) && measured(nextTab, listing); }));
    // Ten folders measured once each across all three tabs; the regular file needs no run.
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(nextTab.size(listing[0].id()), oneTab.size(listing[0].id()));
    EXPECT_FALSE(passedThrough.startHeld());
    EXPECT_TRUE(passedThrough.sizes().empty());
}

TEST_F(SharedFolderSizes, AFolderThatChangedIsMeasuredAgain) {
    auto entries = listing;
    // Each folder gets a fixed modification time, so a later change of d9's time is what tells the
    // cache to drop its stale size.
    for (auto& entry : entries) entry.modified = FileEntry::Time(std::chrono::seconds(100));
    first.inspect(entries);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return measured(first, entries); }));
    // d9 got a new item: the listing gives it a new modification time.
    std::ofstream(dir / "d9" / "grown") << std::string(64 * 1024, 'x');
    entries[0].modified = FileEntry::Time(std::chrono::seconds(200));
    const auto before = first.size(entries[0].id())->bytes();
    second.inspect(entries);
    // Only d9's time changed, so the other nine folders come from the cache and one run starts.
    EXPECT_EQ(second.runningCount(), 1u);
    // The other tab's run measures it for both.
    first.inspect(entries);
    // The first tab sees d9 already being measured by the second and waits for that result instead
    // of starting a run.
    EXPECT_EQ(first.runningCount(), 0u);
    EXPECT_TRUE(first.size(entries[0].id())->isPending());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return measured(first, entries); }));
    EXPECT_GT(first.size(entries[0].id())->bytes(), before);
    // A forced recount goes past the cache too.
    second.cancelAll();
    first.forget(entries);
    // forget ignores the cache, so three runs start even though every folder was just measured.
    EXPECT_EQ(first.runningCount(), 3u);
    first.cancelAll();
}

TEST(DirectorySizesExclusions, SystemFoldersAreNeverMeasured) {
    FolderSizeCache cache;
    DirectorySizes sizes{std::make_unique<LocalToolRunner>(), cache};
    // Top-level system folders get no run and show as unavailable, even when inspected.
    sizes.inspect({folder("/", "proc"), folder("/", "sys"), folder("/", "dev")});
    EXPECT_EQ(sizes.runningCount(), 0u);
    EXPECT_EQ(sizes.sizeText(folder("/", "proc")), "\u2013");
    sizes.setInspected(folder("/", "dev"));
    EXPECT_EQ(sizes.runningCount(), 0u);
    sizes.inspect({folder("/proc", "self")});
    // The exclusion matches whole paths, so a folder inside /proc is still measured.
    EXPECT_EQ(sizes.runningCount(), 1u);
    sizes.cancelAll();
}

TEST(DirectorySizesRemote, MeasuresAFolderWithAwkwardNameOnTheHost) {
    // The name holds a quote and $(x), which the remote shell must not split or expand.
    auto& sshd = test::SshdFixture::shared();
    const auto parent = sshd.scratch() / "sizes";
    fs::create_directories(parent / "it's $(x)");
    std::ofstream(parent / "it's $(x)" / "data") << std::string(9000, 'x');
    FolderSizeCache cache;
    DirectorySizes sizes{
        std::make_unique<RemoteToolRunner>(sshd.destination(), sshd.port(),
                                           std::vector<std::string>{"-o", "BatchMode=yes"}),
        cache};
    const auto entry = folder(parent.string(), "it's $(x)");
    sizes.inspect({entry});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !sizes.size(entry.id())->isPending(); }));
    EXPECT_TRUE(sizes.size(entry.id())->isMeasured());
    EXPECT_GE(sizes.sortKey(entry), 9000);

    // A line break in the name does not cut the total off.
    fs::create_directories(parent / "a\nb");
    std::ofstream(parent / "a\nb" / "data") << std::string(9000, 'x');
    const auto broken = folder(parent.string(), "a\nb");
    sizes.inspect({broken});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !sizes.size(broken.id())->isPending(); }));
    EXPECT_TRUE(sizes.size(broken.id())->isMeasured());
    EXPECT_GE(sizes.sortKey(broken), 9000);
}

}  // namespace
}  // namespace quorvel
