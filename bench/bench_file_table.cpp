// A remote folder of 10,000 and of 100,000 entries in the running program: from the browser
// asked to list it until its table holds every row and the window has drawn them, beside a
// bare "ssh -S <the tab's socket> <dest> 'ls -lA <folder>'", interleaved. heap_bytes_per_entry
// is what the shown folder adds to the live heap, per entry (private_bytes_per_entry the same
// in private memory, which also counts the allocator's slack); listing_bytes is the ls text
// per entry, for comparison; table_median_ms is the main thread's part, from the listing's
// arrival until the rows are drawn (table_cpu_median_ms the same in the thread's CPU time),
// and wait_cpu_median_ms the main thread's CPU time while the listing was on its way.
//
// BM_LargeFolderMemory lists a folder of 100,000 and one of 1,000,000 typical ls lines (a
// stand-in for the host's ls) in the same tab and goes back to a small folder, twice: what the
// program's resident memory rose to at its peak, what the shown folder holds, and what stays
// once the browser left it (the first time, and again after the second visit), each per
// listed entry (the browser lists at most 100,000), and the time until the table showed it.
// Controls come first: folders of 12 and of 1,000 entries, visited the same way, say what any
// folder leaves (caches of the toolkit's own, GLib's keeping of the row widgets' memory), so
// that the big folder's own share is told apart.
// Run: tests/support/with-xvfb.sh tests/support/with-keyring.sh build/bench/bench_file_table
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PrivateMemory.h"
#include "core/files/FileBrowserModel.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "platform/FreeHeapPages.h"
#include "platform/ProcessRunner.h"
#include "support/HostProgram.h"
#include "support/SshdFixture.h"
#include "support/TestContext.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserView.h"

using namespace quorvel;

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;

using bench::privateKiB;

// Bytes handed out by malloc and not yet freed, in every arena.
double liveHeapBytes() {
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This thread's CPU time: unlike the wall time, what other work on the machine leaves alone.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder of count small files on the test server, made once and kept between runs.
std::string bigFolder(int count) {
    const auto folder = test::SshdFixture::shared().scratch() / ("table-" + std::to_string(count));
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const auto file = folder / ("entry " + std::to_string(i) + ".txt");
        if (!fs::exists(file)) std::ofstream(file) << i;
    }
    return fs::canonical(folder).string();
}

// An ssh tab on the test server with its browser shown.
struct RemoteTab {
    test::SshdFixture& server = test::SshdFixture::shared();
    WindowManager windows{test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals()};
    TerminalWindowController* controller = nullptr;

    RemoteTab() {
        auto host = std::make_shared<SSHHost>("Bench server", server.host(), server.user(),
                                              server.port(), "", nullptr);
        controller = &windows.openTab(host);
        if (!test::waitUntil([&] { return model().path().has_value(); }, 60))
            throw std::runtime_error("the browser listed nothing");
    }
    FileBrowserView& browser() { return *controller->rootView().fileBrowserView(); }
    FileBrowserModel& model() { return browser().model(); }

    // The main thread's part: from the listing's arrival until the rows are drawn, in wall
    // time and in the thread's CPU time; and its CPU time while it waited for the listing.
    double tableSeconds = 0;
    double tableCpuSeconds = 0;
    double waitCpuSeconds = 0;

    void show(const std::string& folder, std::size_t rows) {
        auto arrived = std::chrono::steady_clock::now();
        const double asked = threadCpuSeconds();
        double arrivedCpu = asked;
        // The new path is announced first, before anything else of the listing is taken in.
        auto watching = model().signal_changed().connect([&](FileBrowserModel::Field field) {
            if (field != FileBrowserModel::Field::path) return;
            arrived = std::chrono::steady_clock::now();
            arrivedCpu = threadCpuSeconds();
        });
        model().load(folder, false);
        if (!test::waitUntil(
                [&] {
                    return !model().isLoading() && model().path() == folder &&
                           browser().table().rows().size() == rows;
                },
                120))
            throw std::runtime_error("the table did not show " + folder);
        // Layout and drawing of the new rows.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        watching.disconnect();
        tableSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count();
        tableCpuSeconds = threadCpuSeconds() - arrivedCpu;
        waitCpuSeconds = arrivedCpu - asked;
    }
    std::size_t bareListing(const std::string& folder) {
        auto result = ProcessRunner::run(
            "/usr/bin/ssh",
            {"-S", *controller->session().muxSocketPath(), server.destination(),
             "cd -- '" + folder + "' && pwd && LC_ALL=C QUOTING_STYLE=escape ls -lA"},
            CancellationToken());
        if (result.status != 0) throw std::runtime_error("bare ssh: " + result.standardError);
        return result.standardOutput.size();
    }
};

void BM_RemoteFolderShown(benchmark::State& state) {
    mapLargeBlocksApart();  // as the program's main does
    const int count = static_cast<int>(state.range(0));
    const auto folder = bigFolder(count);
    const auto small = fs::canonical(test::SshdFixture::shared().home()).string();
    RemoteTab tab;
    tab.show(small, tab.model().entries().size());
    const auto smallRows = tab.model().entries().size();
    for (auto _ : state) {
        std::vector<double> shown, bare, table, tableCpu, waitCpu;
        std::size_t text = 0;
        for (int i = 0; i < kRuns; ++i) {
            tab.show(small, smallRows);
            shown.push_back(seconds([&] { tab.show(folder, static_cast<std::size_t>(count)); }));
            table.push_back(tab.tableSeconds);
            tableCpu.push_back(tab.tableCpuSeconds);
            waitCpu.push_back(tab.waitCpuSeconds);
            bare.push_back(seconds([&] { text = tab.bareListing(folder); }));
        }
        tab.show(small, smallRows);
        malloc_trim(0);
        const long before = privateKiB();
        const double heapBefore = liveHeapBytes();
        tab.show(folder, static_cast<std::size_t>(count));
        malloc_trim(0);
        const long after = privateKiB();
        const double heapAfter = liveHeapBytes();
        state.counters["shown_median_ms"] = median(shown) * 1000;
        state.counters["bare_median_ms"] = median(bare) * 1000;
        state.counters["table_median_ms"] = median(table) * 1000;
        state.counters["table_cpu_median_ms"] = median(tableCpu) * 1000;
        state.counters["wait_cpu_median_ms"] = median(waitCpu) * 1000;
        state.counters["ratio"] = median(shown) / median(bare);
        state.counters["private_bytes_per_entry"] =
            static_cast<double>(after - before) * 1024 / count;
        state.counters["heap_bytes_per_entry"] = (heapAfter - heapBefore) / count;
        state.counters["listing_bytes"] = static_cast<double>(text) / count;
    }
}

// The resident memory of this process and its peak since the last resetPeak(), in KiB.
long statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Lets the main loop run for a while, so that what the program does once a folder is left
// (on the main thread or on a worker) has happened.
void settle(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

void BM_LargeFolderMemory(benchmark::State& state) {
    mapLargeBlocksApart();  // as the program's main does
    const long lines = state.range(0);
    const std::size_t listed = std::min<std::size_t>(static_cast<std::size_t>(lines), 100000);
    const auto small = fs::canonical(test::SshdFixture::shared().home()).string();
    const auto folder = fs::canonical(bigFolder(0)).string();
    const auto controls = {std::pair{bigFolder(12), std::size_t{12}},
                           std::pair{bigFolder(1000), std::size_t{1000}}};
    RemoteTab tab;
    tab.show(small, tab.model().entries().size());
    const auto smallRows = tab.model().entries().size();
    test::HostProgram ls(
        test::SshdFixture::shared(), "ls",
        test::HostProgram::lsBody("case \"$PWD\" in */table-0) exec awk 'BEGIN { for (i = 0; i < " +
                                  std::to_string(lines) +
                                  "; i++) printf \"-rw-r--r-- 1 alice staff %d 20240303094100+0000 "
                                  "report-%07d.txt\\n\", i * 7, i }' ;; esac\n"
                                  "exec /bin/ls \"$@\"\n"));
    // Private memory: the shared pages of the libraries move with other processes.
    struct Figures {
        long peak = 0, shown = 0, left = 0;
        double heapLeft = 0, seconds = 0;
    };
    // From the small folder into another and back.
    const auto visit = [&](const std::string& into, std::size_t rows) {
        Figures figures;
        resetPeak();
        figures.seconds = seconds([&] { tab.show(into, rows); });
        settle(2);
        figures.peak = statusKiB("VmHWM");
        figures.shown = privateKiB();
        tab.show(small, smallRows);
        settle(2);
        figures.left = privateKiB();
        figures.heapLeft = liveHeapBytes();
        return figures;
    };
    for (auto _ : state) {
        settle(2);
        const long baseResident = statusKiB("VmRSS");
        const long base = privateKiB();
        const double heapBase = liveHeapBytes();
        long before = base;
        double heapBefore = heapBase;
        for (const auto& [control, rows] : controls) {
            const auto figures = visit(control, rows);
            state.counters["left_KB_after_" + std::to_string(rows)] =
                static_cast<double>(figures.left - before);
            before = figures.left;
            heapBefore = figures.heapLeft;
        }
        const auto first = visit(folder, listed);
        const auto again = visit(folder, listed);
        const auto perEntry = [&](double kib) { return kib * 1024 / static_cast<double>(listed); };
        state.counters["base_MB"] = static_cast<double>(base) / 1024;
        state.counters["peak_bytes_per_entry"] =
            perEntry(static_cast<double>(first.peak - baseResident));
        state.counters["shown_bytes_per_entry"] = perEntry(static_cast<double>(first.shown - base));
        state.counters["left_bytes_per_entry"] = perEntry(static_cast<double>(first.left - before));
        state.counters["again_left_bytes_per_entry"] =
            perEntry(static_cast<double>(again.left - first.left));
        state.counters["heap_left_bytes_per_entry"] =
            (first.heapLeft - heapBefore) / static_cast<double>(listed);
        state.counters["shown_ms"] = first.seconds * 1000;
    }
}

}  // namespace

BENCHMARK(BM_LargeFolderMemory)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteFolderShown)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
