// Method dispatch on engine objects: a call site that keeps calling one kind
// hits its cache; one that alternates between kinds searches on every change.
#include <benchmark/benchmark.h>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/method_tables.h"

static uint32_t benchObject(int32_t kind) {
    void* object = memAllocDefault(16);
    memSetKind(object, kind);
    return objectTableAdd(object);
}

static void BM_MethodCallCached(benchmark::State& state) {
    builtinLookup(0);
    uint32_t sprite = benchObject(kindSprite);
    Atom name = atomIntern("copyOver");  // the last of the sprite's 64
    CallRecord record{};
    for (auto _ : state) {
        methodCall(sprite, name, &record);
        benchmark::DoNotOptimize(record.siteCache);
    }
}
BENCHMARK(BM_MethodCallCached);

static void BM_MethodCallAlternating(benchmark::State& state) {
    builtinLookup(0);
    uint32_t objects[2] = {benchObject(kindSprite), benchObject(kindLayer)};
    Atom name = atomIntern("clear");
    CallRecord record{};
    int32_t i = 0;
    for (auto _ : state) {
        methodCall(objects[i ^= 1], name, &record);
        benchmark::DoNotOptimize(record.siteCache);
    }
}
BENCHMARK(BM_MethodCallAlternating);

static void BM_BuiltinLookup(benchmark::State& state) {
    builtinLookup(0);
    Atom name = atomIntern("freeFactories");  // the last entry
    for (auto _ : state) benchmark::DoNotOptimize(builtinLookup(name));
}
BENCHMARK(BM_BuiltinLookup);
