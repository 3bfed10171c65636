// A command through RemoteToolRunner over an open master, against the same command run by a
// bare "ssh -S <socket> <dest> <command>", both on a throw-away sshd on 127.0.0.1; and read
// commands behind the look-up that an unasked agent step runs first (BM_Gated…).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "BenchMaster.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/NameLookup.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "support/SecretFixtures.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"

using namespace quorvel;

namespace {

constexpr int kRuns = 50;
const std::string kCommand = "uname -n";

// One server and one master for the whole run, as a tab holds them.
struct Connection {
    bench::BenchMaster link{bench::BenchMaster::socketNamed("BENCH")};
    std::string socket = link.socket;

    static Connection& shared() {
        static Connection connection;
        return connection;
    }

    RemoteToolRunner runner() const {
        auto& server = test::SshdFixture::shared();
        return RemoteToolRunner(server.destination(), server.port(),
                                ConnectionSharing::sshHelperOptions(socket));
    }

    void viaRunner() const {
        auto outcome =
            runner().run(kCommand, std::nullopt, std::chrono::seconds(60), CancellationToken());
        if (outcome.status != 0) throw std::runtime_error("runner: " + outcome.standardError);
    }

    void viaBareSSH(const std::string& command = kCommand,
                    const std::optional<std::string>& input = std::nullopt) const {
        // A script on the input keeps it open, as the runner does: its end means stop.
        auto result = ProcessRunner::run(
            "/usr/bin/ssh", {"-S", socket, test::SshdFixture::shared().destination(), command},
            CancellationToken(), input, ProcessRunner::Group::kept, 0,
            ProcessRunner::InputEnd::withTheRun);
        if (result.status != 0) throw std::runtime_error("bare ssh: " + result.standardError);
    }
};

double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_RemoteToolRunnerOverMaster(benchmark::State& state) {
    auto& connection = Connection::shared();
    for (auto _ : state) connection.viaRunner();
}

void BM_BareSSHOverMaster(benchmark::State& state) {
    auto& connection = Connection::shared();
    for (auto _ : state) connection.viaBareSSH();
}

// Both ways in turn, 50 runs each, so that a change of load hits them alike; reports the
// medians and their ratio. A third way, bare ssh given the runner's own remote command and
// script, splits the cost between the program and what the script does on the host.
void BM_SideBySide(benchmark::State& state) {
    auto& connection = Connection::shared();
    for (auto _ : state) {
        std::vector<double> runner, bare, same, shell;
        for (int i = 0; i < kRuns; ++i) {
            runner.push_back(seconds([&] { connection.viaRunner(); }));
            bare.push_back(seconds([&] { connection.viaBareSSH(); }));
            // A tag of each run's own, as the runner gives it: a run's clean-up on the host ends
            // only its own processes.
            const auto wrapped =
                connection.runner().invocation(kCommand, "bench-" + std::to_string(i));
            same.push_back(seconds(
                [&] { connection.viaBareSSH(wrapped.arguments.back(), wrapped.standardInput); }));
            // The floor of any script on held-open input: sh given the command alone.
            shell.push_back(
                seconds([&] { connection.viaBareSSH("sh -s", "{\n" + kCommand + "\nexit\n}\n"); }));
        }
        state.counters["bare_sh_s_ms"] = median(shell) * 1000;
        state.counters["bare_with_runner_command_ms"] = median(same) * 1000;
        state.counters["runner_median_ms"] = median(runner) * 1000;
        state.counters["bare_median_ms"] = median(bare) * 1000;
        state.counters["ratio"] = median(runner) / median(bare);
    }
}

// A read command behind the look-up of its names and files (the gate an unasked agent step
// runs), beside the same command through the runner without it and beside bare ssh, in turn,
// runs times each; in folder, which the command reads in.
void gatedSideBySide(benchmark::State& state, const std::filesystem::path& folder,
                     const std::string& command, int runs) {
    auto& connection = Connection::shared();
    const auto names = namesReadWhenRun(ParsedCommand(command), folder.string());
    if (!names || names->names.empty()) throw std::runtime_error("nothing to look up");
    HostToolRunner::Gate gate{NameLookup::script(*names), [&](std::string_view report) {
                                  return NameLookup::vouches(*names, report);
                              }};
    gate.recheck = NameLookup::recheck(*names);
    gate.stillVouches = NameLookup::unchanged;
    gate.lookUpLimit = NameLookup::kLookUpTime;
    gate.mostReportBytes = NameLookup::kMostReportBytes;
    const auto runner = connection.runner();
    for (auto _ : state) {
        std::vector<double> gated, plain, bare;
        for (int i = 0; i < runs; ++i) {
            gated.push_back(seconds([&] {
                if (!runner.runBehindGate(command, gate, folder.string(), std::chrono::seconds(60),
                                          CancellationToken()))
                    throw std::runtime_error("the gate held the read back");
            }));
            plain.push_back(seconds([&] {
                runner.run(command, folder.string(), std::chrono::seconds(60), CancellationToken());
            }));
            bare.push_back(seconds(
                [&] { connection.viaBareSSH("cd " + folder.string() + " && " + command); }));
        }
        state.counters["gated_median_ms"] = median(gated) * 1000;
        state.counters["runner_median_ms"] = median(plain) * 1000;
        state.counters["bare_median_ms"] = median(bare) * 1000;
        state.counters["gated_ratio"] = median(gated) / median(bare);
        state.counters["gated_min_ms"] = *std::min_element(gated.begin(), gated.end()) * 1000;
        state.counters["gated_max_ms"] = *std::max_element(gated.begin(), gated.end()) * 1000;
    }
}

// A glob over a folder of five small files.
void BM_GatedReadSideBySide(benchmark::State& state) {
    const auto folder = test::SshdFixture::shared().scratch() / "bench-gate";
    std::filesystem::create_directories(folder / "notes");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        std::ofstream(folder / "notes" / name) << "line one\nline two\nline three\nline four\n";
    gatedSideBySide(state, folder, "head -n 3 notes/*.txt", kRuns);
}

// Everyday reads of files that hold nothing, where the look-up reads the whole of each: the
// end of a log of range(0) MiB, ...
void BM_GatedTailOfLargeLog(benchmark::State& state) {
    const auto folder = test::SshdFixture::shared().scratch() / "bench-large";
    std::filesystem::create_directories(folder);
    const auto log = folder / ("syslog-" + std::to_string(state.range(0)));
    if (!std::filesystem::exists(log)) {
        const std::string chunk = test::plainLog(1 << 20).substr(0, 1 << 20);
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < state.range(0); ++i) out << chunk;
    }
    gatedSideBySide(state, folder, "tail -n 100 " + log.filename().string(), 9);
}

// ... and a search through a tree of 1,000 source files of 6 KiB each.
void BM_GatedSearchOfSourceTree(benchmark::State& state) {
    const auto folder = test::SshdFixture::shared().scratch() / "bench-tree";
    if (!std::filesystem::exists(folder / "src")) {
        std::string code;
        while (code.size() < 6 * 1024)
            code +=
                "    if (entry.size() > limit) {\n        // Keep the first part, as the "
                "list shows it.\n        entry.resize(limit);\n        return "
                "Outcome::cut;\n    }\n    for (const auto& item : items_) "
                "total += item.weight();\n";
        for (int i = 0; i < 1000; ++i) {
            const auto dir = folder / "src" / ("part" + std::to_string(i / 50));
            std::filesystem::create_directories(dir);
            std::ofstream(dir / ("file" + std::to_string(i) + ".cpp"))
                << (i == 500 ? "// TODO: one left to do\n" : "") << code;
        }
    }
    gatedSideBySide(state, folder, "grep -r TODO src", 15);
}

}  // namespace

BENCHMARK(BM_RemoteToolRunnerOverMaster)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSSHOverMaster)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatedReadSideBySide)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatedTailOfLargeLog)
    ->Arg(16)
    ->Arg(128)
    ->Arg(512)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatedSearchOfSourceTree)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
