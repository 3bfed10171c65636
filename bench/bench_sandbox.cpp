// What the sandbox costs a command the agent runs unasked on this computer: `echo hi` and a
// read of five small files, each through the local runner inside the sandbox and outside it,
// in turn, 50 runs of each.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/UnaskedSandbox.h"
#include "core/ssh/LocalToolRunner.h"
#include "platform/CommandSandbox.h"

using namespace quorvel;

namespace {

constexpr int kRuns = 50;

struct Cost {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of the processes the run started, user and system
};

double childrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Cost cost(const std::function<void()>& work) {
    const double cpu = childrenCpu();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            childrenCpu() - cpu};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A folder of five small notes, where the sandbox shows it as it is.
struct Notes {
    std::filesystem::path folder;
    Notes() {
        std::string pattern = "/var/tmp/qv-bench-sandbox-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            std::ofstream(folder / name) << "line one\nline two\nline three\nline four\n";
    }
    ~Notes() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void sideBySide(benchmark::State& state, const std::string& command) {
    if (const auto& why = CommandSandbox::unavailable()) {
        state.SkipWithError(why->c_str());
        return;
    }
    const Notes notes;
    const std::string folder = notes.folder.string();
    const ParsedCommand parsed(command);
    const auto names = namesReadWhenRun(parsed, folder);
    const LocalToolRunner outside;
    for (auto _ : state) {
        std::vector<Cost> inside, plain;
        for (int i = 0; i < kRuns; ++i) {
            inside.push_back(cost([&] {
                // As the agent does it: the set-up per run, the sandbox's look at the files.
                const auto runner =
                    outside.unasked(UnaskedSandbox::forCommand(parsed, names, folder));
                if (runner->run(command, folder, std::chrono::seconds(60), CancellationToken())
                        .status != 0)
                    throw std::runtime_error("the sandboxed run failed");
            }));
            plain.push_back(cost([&] {
                outside.run(command, folder, std::chrono::seconds(60), CancellationToken());
            }));
        }
        const auto medianOf = [](const std::vector<Cost>& costs, double Cost::*part) {
            std::vector<double> values;
            for (const auto& each : costs) values.push_back(each.*part);
            return median(values) * 1000;
        };
        state.counters["sandboxed_ms"] = medianOf(inside, &Cost::wall);
        state.counters["outside_ms"] = medianOf(plain, &Cost::wall);
        state.counters["added_ms"] = medianOf(inside, &Cost::wall) - medianOf(plain, &Cost::wall);
        // The processor time of the processes a run starts: the load of the machine does not
        // stretch it as it stretches the wall clock.
        state.counters["sandboxed_cpu_ms"] = medianOf(inside, &Cost::cpu);
        state.counters["outside_cpu_ms"] = medianOf(plain, &Cost::cpu);
    }
}

void BM_EchoSandboxedBesideOutside(benchmark::State& state) { sideBySide(state, "echo hi"); }

void BM_ReadSandboxedBesideOutside(benchmark::State& state) {
    sideBySide(state, "head -n 3 *.txt");
}

}  // namespace

BENCHMARK(BM_EchoSandboxedBesideOutside)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSandboxedBesideOutside)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
