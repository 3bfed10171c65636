// The file browser's listing: the long-listing parser alone, the table's sort of 100,000
// entries, and folders of 10,000 and 100,000 entries listed
// through RemoteDirectoryLister over an open master against a bare
// "ssh -S <socket> <dest> 'ls -lA <folder>'", both on a throw-away sshd on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchMaster.h"
#include "core/files/FileSorting.h"
#include "core/files/FileTable.h"
#include "core/files/LongListingParser.h"
#include "core/files/RemoteDirectoryLister.h"
#include "platform/ProcessRunner.h"
#include "support/SshdFixture.h"

using namespace quorvel;

namespace {

constexpr int kEntries = 10000;
constexpr int kRuns = 20;

std::string listingLines(int count) {
    std::string text = "total 40000\n";
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
            case 0:
                text += "-rw-r--r-- 1 alice staff 18342 Mar  3 09:41 report-" + std::to_string(i) +
                        ".txt\n";
                break;
            case 1:
                text += "drwxr-xr-x 12 root root 4096 Dec 24  2023 folder with blanks " +
                        std::to_string(i) + "\n";
                break;
            case 2:
                text += "lrwxrwxrwx 1 root root 7 Jan 15 12:00 link" + std::to_string(i) +
                        " -> usr/bin\n";
                break;
            default:
                text += "crw-rw-rw- 1 root tty 5, 0 Jul  4 23:59 tty" + std::to_string(i) + "\n";
        }
    }
    return text;
}

void BM_ParseLongListing(benchmark::State& state) {
    const auto text = listingLines(kEntries);
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(parseLongListing(text, "/srv", now));
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The file table's orders over a folder of 100,000 entries: a click on a column header
// sorts the rows of a listing whose names were ranked when it arrived.
void BM_SortHundredThousand(benchmark::State& state) {
    const auto listing = FileListing::make(
        parseLongListing(listingLines(100000), "/srv", std::chrono::system_clock::now()));
    const std::vector<FileSortDescriptor> orders[] = {{{FileSorting::kNameKey, true}},
                                                      {{FileSorting::kSizeKey, false}},
                                                      {{FileSorting::kDateKey, false}}};
    const auto& order = orders[state.range(0)];
    FileTable table;
    table.show(listing, order);
    for (auto _ : state) {
        // From another order, so that every pass moves the rows.
        state.PauseTiming();
        table.sort(orders[(state.range(0) + 1) % 3]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(table.sort(order));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

// Ranking the names of a new listing of 100,000 entries, once per listing on the lister's
// thread.
void BM_RankHundredThousand(benchmark::State& state) {
    const auto entries =
        parseLongListing(listingLines(100000), "/srv", std::chrono::system_clock::now());
    for (auto _ : state) benchmark::DoNotOptimize(FileListing(entries));
    state.SetItemsProcessed(state.iterations() * 100000);
}

// One server and one master for the whole run; one folder per size.
struct Connection {
    bench::BenchMaster link{bench::BenchMaster::socketNamed("FBENCH")};
    std::string socket = link.socket;
    std::string folder;

    static Connection& shared() {
        static Connection connection;
        return connection;
    }
    void fill(int count) {
        auto& server = test::SshdFixture::shared();
        folder = (server.scratch() / ("bench-listing-" + std::to_string(count))).string();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder + "/entry " + std::to_string(i) + ".txt") << i;
    }

    std::size_t viaLister() const {
        auto& server = test::SshdFixture::shared();
        RemoteDirectoryLister lister(server.destination(), server.port(), socket);
        return lister.list(folder, CancellationToken()).entries.size();
    }
    std::size_t viaBareSSH() const {
        auto result = ProcessRunner::run(
            "/usr/bin/ssh",
            {"-S", socket, test::SshdFixture::shared().destination(), "ls -lA " + folder},
            CancellationToken());
        if (result.status != 0) throw std::runtime_error("bare ssh: " + result.standardError);
        return result.standardOutput.size();
    }
};

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both ways in turn, so that a change of load hits them alike; reports medians and ratio.
void BM_ListingSideBySide(benchmark::State& state) {
    auto& connection = Connection::shared();
    connection.fill(static_cast<int>(state.range(0)));
    if (connection.viaLister() != static_cast<std::size_t>(state.range(0)))
        throw std::runtime_error("the listing lost entries");
    for (auto _ : state) {
        std::vector<double> lister, bare;
        for (int i = 0; i < (state.range(0) > 10000 ? 7 : kRuns); ++i) {
            lister.push_back(seconds([&] { connection.viaLister(); }));
            bare.push_back(seconds([&] { connection.viaBareSSH(); }));
        }
        state.counters["lister_median_ms"] = median(lister) * 1000;
        state.counters["bare_median_ms"] = median(bare) * 1000;
        state.counters["ratio"] = median(lister) / median(bare);
    }
}

}  // namespace

BENCHMARK(BM_ParseLongListing)->Unit(benchmark::kMillisecond);
// 0: by name, 1: by size, 2: by date.
BENCHMARK(BM_SortHundredThousand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankHundredThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingSideBySide)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
