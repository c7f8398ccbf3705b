// Element-by-element push on a shared array against std::vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/shared_array.h"

// Appends 10,000 int32_t values one at a time to a container that starts empty in each iteration,
// so growth from nothing and the final release are timed along with the writes, for both container
// types.
static void sharedArrayPush(benchmark::State& state) {
    for (auto _ : state) {
        SharedArray<int32_t> a;
        for (int32_t i = 0; i < 10000; i++) *arrayGrow(a, 1) = i;
        benchmark::DoNotOptimize(a.data);
        arrayRelease(a);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(sharedArrayPush);

static void stdVectorPush(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < 10000; i++) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(stdVectorPush);
