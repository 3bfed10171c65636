// Reading, comparing and writing a reply object by its number of members: each grows linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "core/assistant/JSONValue.h"

using namespace quorvel;

namespace {

std::string objectText(std::int64_t members) {
    std::string text = "{";
    for (std::int64_t i = 0; i < members; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

void BM_ParseObject(benchmark::State& state) {
    const std::string text = objectText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(JSONValue::parse(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseObject)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_CompareAndDumpObject(benchmark::State& state) {
    const JSONValue value = JSONValue::parse(objectText(state.range(0)));
    const JSONValue copy = value;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value == copy);
        benchmark::DoNotOptimize(value.dump());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompareAndDumpObject)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
