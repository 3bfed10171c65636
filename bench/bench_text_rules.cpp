#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/util/TextRules.h"

using namespace quorvel;

namespace {

std::vector<std::string> hostNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("web-" + std::to_string(i % 97) + "-Café-prod-" + std::to_string(i));
    return names;
}

}  // namespace

// The sidebar filter tests each of 10,000 hosts on every keystroke.
static void BM_ContainsOver10000Names(benchmark::State& state) {
    TextRules rules("en_US");
    auto names = hostNames(10000);
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const auto& name : names)
            hits += rules.localizedStandardContains(name, "cafe-PROD-99");
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ContainsOver10000Names)->Unit(benchmark::kMillisecond);

static void BM_Sort10000Names(benchmark::State& state) {
    TextRules rules("en_US");
    auto names = hostNames(10000);
    for (auto _ : state) {
        auto copy = names;
        std::stable_sort(copy.begin(), copy.end(), [&](const auto& a, const auto& b) {
            return rules.localizedStandardCompare(a, b) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Sort10000Names)->Unit(benchmark::kMillisecond);
