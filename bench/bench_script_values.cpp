// Conversions and temporaries on the paths every operator and built-in takes.
#include <benchmark/benchmark.h>

#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static void fillInts(SharedArray<int32_t>* a, int32_t n) {
    arrayPrepare(*a, n);
    for (int32_t i = 0; i < n; i++) a->data[i] = i;
}

static void BM_IntegersToFloats(benchmark::State& state) {
    valueSystemInit();
    int32_t n = int32_t(state.range(0));
    // The source array is built once, outside the timed loop, and only read there.
    Value ints = variableSetAdd(&scriptGlobals, atomIntern("ints"), typeIntegers);
    fillInts(valueTypedCell<int32_t>(ints), n);
    for (auto _ : state) {
        // The mark and the rewind bracket each conversion, so temporaries made in one iteration
        // are gone before the next and the loop runs in steady memory.
        tempMark();
        benchmark::DoNotOptimize(valueGetFloats(ints)->data);
        tempRewind();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IntegersToFloats)->Arg(16)->Arg(4096);

static void BM_ScalarTemporaries(benchmark::State& state) {
    valueSystemInit();
    for (auto _ : state) {
        tempMark();
        // All 64 temporaries are alive together until the one rewind below, so the figure covers
        // making and reading 64 scalars and a single mark and rewind.
        for (int i = 0; i < 64; i++) benchmark::DoNotOptimize(valueAsFloat(tempInteger(i)));
        tempRewind();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ScalarTemporaries);

static void BM_AssignScalar(benchmark::State& state) {
    valueSystemInit();
    Value dest = variableSetAdd(&scriptGlobals, atomIntern("x"), typeInteger);
    // The source is a FLOAT and the destination an INTEGER, so each assignment has to convert as
    // well as store.
    Value src = variableSetAdd(&scriptGlobals, atomIntern("y"), typeFloat);
    for (auto _ : state) {
        valueAssign(dest, src);
        benchmark::DoNotOptimize(*valueIntegerCell(dest));
    }
}
BENCHMARK(BM_AssignScalar);
