// Speed of the data store: opening a large store, upgrading a version-2 store, and a live
// query's re-delivery after one change.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/core/store/LegacyStores.h"
#include "core/store/Persistence.h"

namespace {

using namespace quorvel;

// Also the modulus in hostName, and half of it picks the host in the middle of the live query's
// order.
constexpr int kHostCount = 10'000;
constexpr int kGroupCount = 20;
constexpr int kSnippetCount = 1'000;

// A scratch folder for the benchmark's store files, removed when the program ends.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so the path is read from the buffer
        // afterwards; without a folder no benchmark can run, hence the abort.
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The function-local static makes the folder once, on first use, and removes it when statics are
// destroyed at exit.
std::filesystem::path benchFolder() {
    static const BenchFolder folder;
    return folder.path;
}

// 7919 shares no factor with 10,000, so i from 0 to 9,999 yields each number once, in scattered
// order: i=1 gives host-7919, i=2 gives 15838 % 10000, host-5838.
std::string hostName(int i) { return "host-" + std::to_string((i * 7919) % kHostCount); }

// Built once per run and shared by two benchmarks; host i gets group i % kGroupCount.
std::filesystem::path largeStore() {
    static const std::filesystem::path file = [] {
        auto path = benchFolder() / "large.store";
        auto container = makeModelContainer(path);
        auto& context = container->mainContext();
        std::vector<std::shared_ptr<HostGroup>> groups;
        for (int g = 0; g < kGroupCount; ++g)
            groups.push_back(std::make_shared<HostGroup>("Group " + std::to_string(g)));
        for (int i = 0; i < kHostCount; ++i) {
            context.insert(std::make_shared<SSHHost>(hostName(i), hostName(i) + ".example.net",
                                                     std::string("admin"), 22, "some notes",
                                                     groups[i % kGroupCount]));
        }
        for (int i = 0; i < kSnippetCount; ++i)
            context.insert(std::make_shared<Snippet>("Snippet " + std::to_string(i), "uptime", ""));
        context.save();
        return path;
    }();
    return file;
}

std::filesystem::path versionTwoStore() {
    static const std::filesystem::path file = [] {
        auto path = benchFolder() / "v2.store";
        std::vector<SchemaV2::SSHHost> hosts;
        // Every tenth host has an empty group name (i=10 gives ""), the rest "Group i % 20" (i=13
        // gives "Group 13").
        for (int i = 0; i < kHostCount; ++i)
            hosts.push_back(test::v2Host(
                hostName(i), i % 10 == 0 ? "" : "Group " + std::to_string(i % kGroupCount)));
        test::writeV2Store(path, hosts);
        return path;
    }();
    return file;
}

void BM_OpenLargeStore(benchmark::State& state) {
    auto file = largeStore();
    for (auto _ : state) {
        auto container = makeModelContainer(file);
        benchmark::DoNotOptimize(container->mainContext().fetchAll<SSHHost>().size());
        // Closing the container is left out of the time, so only opening and fetching are
        // measured.
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLargeStore)->Unit(benchmark::kMillisecond);

void BM_UpgradeVersionTwoStore(benchmark::State& state) {
    auto pristine = versionTwoStore();
    auto working = benchFolder() / "upgrading.store";
    for (auto _ : state) {
        state.PauseTiming();
        // Each round upgrades a fresh copy of the version-2 file, since the upgrade changes the
        // working file; the copy is not timed.
        std::filesystem::copy_file(pristine, working,
                                   std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto container = makeModelContainer(working);
        benchmark::DoNotOptimize(container->migrationReport().groupsCreated);
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpgradeVersionTwoStore)->Unit(benchmark::kMillisecond);

void BM_LiveQueryRedeliveryAfterOneChange(benchmark::State& state) {
    auto container = makeModelContainer(largeStore());
    auto& context = container->mainContext();
    // With autosave off, the renames made below are not written to the shared large store.
    context.setAutosaveEnabled(false);
    auto query =
        context.query(SortDescriptor<SSHHost>::byText(SSHHost::Property::name, &SSHHost::name));
    std::size_t delivered = 0;
    // Each delivery records the result count, so the timed loop covers the query's re-delivery
    // after each rename.
    query->signal_results_changed().connect([&] { delivered = query->results().size(); });
    auto host = query->results()[kHostCount / 2];
    const std::string originalName = host->name();
    bool toFront = true;
    for (auto _ : state) {
        // Moves one host between the two ends of the order each time.
        host->setName(toFront ? "aaa" : "zzz");
        toFront = !toFront;
        benchmark::DoNotOptimize(delivered);
    }
    host->setName(originalName);  // the store file stays as the other benchmarks expect
}
BENCHMARK(BM_LiveQueryRedeliveryAfterOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace
