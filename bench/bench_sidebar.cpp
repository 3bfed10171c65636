// The hosts tab of the sidebar over a large store: each key typed into the filter, from the
// keystroke to the updated list model, and the heap that the store and the sidebar's models
// hold per saved host.
//
// The stores are those of bench/filter.sh and bench/hosts.sh ("host-N", "host-N.example.com",
// user admin, a note on every fifth, 50 groups), written once per run into a scratch folder
// (on /dev/shm where there is one: a store writes each insert through at once).
#include <benchmark/benchmark.h>
#include <glibmm.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUORVEL_KEY_BEGINS() CALLGRIND_ZERO_STATS
#define QUORVEL_KEY_ENDS(label) CALLGRIND_DUMP_STATS_AT(label)
#else
#define QUORVEL_KEY_BEGINS()
#define QUORVEL_KEY_ENDS(label)
#endif

#include "core/sidebar/PlacedLines.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "platform/UserDefaults.h"

using namespace quorvel;

namespace {

constexpr int kGroupCount = 50;
constexpr int kSnippetCount = 100;

// The folder of the run's store files: BENCH_STORE_DIR, where stores written by an earlier
// run are used again, or a scratch folder removed when the program ends.
class BenchFolder {
  public:
    BenchFolder() {
        if (const char* kept = std::getenv("BENCH_STORE_DIR"); kept && *kept) {
            path_ = kept;
            std::filesystem::create_directories(path_);
            return;
        }
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quorvel-bench-sidebar-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        scratch_ = true;
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (scratch_) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool scratch_ = false;
};

const std::filesystem::path& benchFolder() {
    static const BenchFolder folder;
    return folder.path();
}

// The store of the filter and start-up scripts with that many hosts, written on first use.
std::filesystem::path storeOf(int hosts) {
    auto file = benchFolder() / ("hosts-" + std::to_string(hosts) + ".store");
    if (std::filesystem::exists(file)) return file;
    auto writing = file;
    writing += ".new";
    std::filesystem::remove(writing);
    {
        ModelContainer container(writing);
        auto& context = container.mainContext();
        context.setAutosaveEnabled(false);
        std::vector<std::shared_ptr<HostGroup>> groups;
        for (int g = 0; g < kGroupCount && hosts > 0; ++g) {
            groups.push_back(std::make_shared<HostGroup>("Group " + std::to_string(g)));
            context.insert(groups.back());
        }
        for (int i = 0; i < hosts; ++i) {
            const std::string name = "host-" + std::to_string(i);
            context.insert(
                std::make_shared<SSHHost>(name, name + ".example.com", std::string("admin"), 22,
                                          i % 5 ? "" : "Rack " + std::to_string(i % 40),
                                          groups[static_cast<std::size_t>(i % kGroupCount)]));
        }
        for (int i = 0; i < kSnippetCount; ++i)
            context.insert(std::make_shared<Snippet>("Snippet " + std::to_string(i),
                                                     "echo snippet " + std::to_string(i), ""));
        context.save();
    }
    std::filesystem::rename(writing, file);
    return file;
}

// One start of the program as far as the sidebar goes: the store opened, the process's one
// sidebar library and a window's sidebar over it, and the list model the sidebar's view
// shows, which takes each new list of lines as the view does.
class SidebarStart {
  public:
    explicit SidebarStart(const std::filesystem::path& store)
        : glib_((Glib::init(), true)),
          container_(std::make_unique<ModelContainer>(store)),
          defaults_(std::make_shared<UserDefaults>(benchFolder() / "defaults.json")),
          library_(std::make_unique<SidebarLibrary>(container_->mainContext(), defaults_)),
          sidebar_(std::make_unique<SidebarModel>(*library_, uiState_, SidebarModel::Actions{})),
          shown_(std::make_unique<PlacedLines>(library_->rowItems())) {
        container_->mainContext().setAutosaveEnabled(false);
        // Started: whatever the program does once it has shown its window is done.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        showLines();
        sidebar_->items()->signal_items_changed().connect(
            [this](guint, guint, guint) { showLines(); });
    }

    SidebarModel& sidebar() { return *sidebar_; }
    const std::vector<std::shared_ptr<SSHHost>>& hosts() const { return library_->hosts(); }

  private:
    void showLines() { shown_->show(sidebar_->sharedLines()); }

    bool glib_;
    std::unique_ptr<ModelContainer> container_;
    std::shared_ptr<UserDefaults> defaults_;
    WindowUIState uiState_;
    std::unique_ptr<SidebarLibrary> library_;
    std::unique_ptr<SidebarModel> sidebar_;
    std::unique_ptr<PlacedLines> shown_;
};

// "host-12" typed key by key, the matches narrowing, and taken out again with BackSpace, the
// matches widening back to the sectioned list: the keys of bench/filter.sh.
const std::vector<std::string>& filterSequence() {
    static const std::vector<std::string> texts = {"h",      "ho",      "hos",    "host",  "host-",
                                                   "host-1", "host-12", "host-1", "host-", "host",
                                                   "hos",    "ho",      "h",      ""};
    return texts;
}

// Each iteration starts the sidebar afresh; BENCH_ITERATIONS runs fewer (under callgrind).
benchmark::IterationCount iterations(benchmark::IterationCount otherwise) {
    const char* given = std::getenv("BENCH_ITERATIONS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : otherwise;
}

// "key06_host-1": the key's place in the sequence and the filter it leaves.
std::string keyLabel(std::size_t k) {
    const auto& text = filterSequence()[k];
    char label[32];
    std::snprintf(label, sizeof label, "key%02zu_%s", k + 1, text.empty() ? "empty" : text.c_str());
    return label;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The keys of the sequence, each timed on its own, over a sidebar that has just started
// (pass 1: the first key of the run is among them) or after one pass (pass 2). The figure is
// the slowest key; the counters give the first key, the slowest narrowing and widening key,
// and each key of the sequence.
void BM_FilterKeys(benchmark::State& state) {
    const auto hosts = static_cast<int>(state.range(0));
    const auto pass = state.range(1);
    const auto store = storeOf(hosts);
    const auto& texts = filterSequence();
    std::vector<double> keyTotals(texts.size(), 0.0);
    double slowestNarrowing = 0, slowestWidening = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::make_unique<SidebarStart>(store);
        for (int earlier = 1; earlier < pass; ++earlier)
            for (const auto& text : texts) start->sidebar().setFilter(text);
        state.ResumeTiming();
        double slowest = 0, narrowing = 0, widening = 0;
        for (std::size_t k = 0; k < texts.size(); ++k) {
            QUORVEL_KEY_BEGINS();
            const auto began = std::chrono::steady_clock::now();
            start->sidebar().setFilter(texts[k]);
            benchmark::DoNotOptimize(start->sidebar().items()->get_n_items());
            const double took = millisecondsSince(began);
            QUORVEL_KEY_ENDS(keyLabel(k).c_str());
            keyTotals[k] += took;
            slowest = std::max(slowest, took);
            (k < texts.size() / 2 ? narrowing : widening) =
                std::max(k < texts.size() / 2 ? narrowing : widening, took);
        }
        slowestNarrowing += narrowing;
        slowestWidening += widening;
        state.SetIterationTime(slowest / 1000);
        state.PauseTiming();
        start.reset();
        state.ResumeTiming();
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["narrowing_slowest_ms"] = benchmark::Counter(slowestNarrowing, average);
    state.counters["widening_slowest_ms"] = benchmark::Counter(slowestWidening, average);
    for (std::size_t k = 0; k < texts.size(); ++k)
        state.counters[keyLabel(k)] = benchmark::Counter(keyTotals[k], average);
}
BENCHMARK(BM_FilterKeys)
    ->ArgNames({"hosts", "pass"})
    ->Args({10'000, 1})
    ->Args({10'000, 2})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(5));

// The heap in use by this process's main arena and its mapped blocks.
std::size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap that the store and the sidebar hold per saved host: an empty store's start taken
// from the start with that many hosts, over their number. "beyond_text" leaves out the host's
// own characters (name, host name, user name, notes). Measured once started, and again once
// the filter sequence has run (the filter's search index is then built).
void BM_HeapPerSavedHost(benchmark::State& state) {
    const auto hosts = static_cast<int>(state.range(0));
    const auto store = storeOf(hosts);
    const auto empty = storeOf(0);
    double started = 0, filtered = 0, text = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const auto before = heapInUse();
        auto baseline = std::make_unique<SidebarStart>(empty);
        const auto emptyStart = heapInUse() - before;
        for (const auto& key : filterSequence()) baseline->sidebar().setFilter(key);
        const auto emptyFiltered = heapInUse() - before;
        baseline.reset();

        malloc_trim(0);
        const auto beforeMany = heapInUse();
        auto start = std::make_unique<SidebarStart>(store);
        const auto manyStart = heapInUse() - beforeMany;
        for (const auto& key : filterSequence()) start->sidebar().setFilter(key);
        const auto manyFiltered = heapInUse() - beforeMany;
        std::size_t characters = 0;
        for (const auto& host : start->hosts())
            characters += host->name().size() + host->hostname().size() +
                          host->username().value_or("").size() + host->notes().size();
        start.reset();

        started += (static_cast<double>(manyStart) - static_cast<double>(emptyStart)) / hosts;
        filtered +=
            (static_cast<double>(manyFiltered) - static_cast<double>(emptyFiltered)) / hosts;
        text += static_cast<double>(characters) / hosts;
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["bytes_per_host"] = benchmark::Counter(started, average);
    state.counters["text_per_host"] = benchmark::Counter(text, average);
    state.counters["beyond_text"] = benchmark::Counter(started - text, average);
    state.counters["filtered_bytes_per_host"] = benchmark::Counter(filtered, average);
    state.counters["filtered_beyond_text"] = benchmark::Counter(filtered - text, average);
}
BENCHMARK(BM_HeapPerSavedHost)
    ->ArgName("hosts")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(3));

}  // namespace
