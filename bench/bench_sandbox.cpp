// What the sandbox costs a command the agent runs unasked on this computer: `echo hi` and a
// read of five small files, each through the local runner inside the sandbox and outside it,
// in turn, 50 runs of each.
#include <benchmark/benchmark.h>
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
        std::vector<double> inside, plain;
        for (int i = 0; i < kRuns; ++i) {
            inside.push_back(seconds([&] {
                // As the agent does it: the set-up per run, the sandbox's look at the files.
                const auto runner =
                    outside.unasked(UnaskedSandbox::forCommand(parsed, names, folder));
                if (runner->run(command, folder, std::chrono::seconds(60), CancellationToken())
                        .status != 0)
                    throw std::runtime_error("the sandboxed run failed");
            }));
            plain.push_back(seconds([&] {
                outside.run(command, folder, std::chrono::seconds(60), CancellationToken());
            }));
        }
        state.counters["sandboxed_median_ms"] = median(inside) * 1000;
        state.counters["outside_median_ms"] = median(plain) * 1000;
        state.counters["added_ms"] = (median(inside) - median(plain)) * 1000;
        state.counters["ratio"] = median(inside) / median(plain);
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
