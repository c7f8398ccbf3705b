// Instance life cycles and the member-owner search that ARRAY stores take.
#include <benchmark/benchmark.h>

#include <cstring>

#include "data/record_text.h"
#include "script/conversions.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/variable_set.h"

static const char* kClasses =
    "BEGIN object mob\n  INTEGER Hp = 10\n  VECTOR Pos = |1 2 3 4|\n  INTEGERS Path = 1 2 3\n  ARRAY Bag = 1\nEND\n"
    "BEGIN object shot\n  OBJECT Datatype = recycle\n  FLOAT Speed = 2\nEND\n";

static void classesReady() {
    static bool done = false;
    if (done) return;
    done = true;
    valueSystemInit();
    DataRecord* record = recordNew();
    StringList lines = recordTextLines(kClasses, int64_t(strlen(kClasses)));
    recordMerge(record, mergeDuplicate, lines);
    stringListRelease(lines);
    zoneSetCurrent(atomIntern("MAIN"));
    classBuildZone(0, atomIntern("MAIN"), record);
    classFinalizeAll();
    instancesInstallServices();
}

// n instances made, deleted and purged.
static void BM_CreateDeletePurge(benchmark::State& state) {
    classesReady();
    int32_t n = int32_t(state.range(0));
    Atom mob = atomIntern("mob");
    for (auto _ : state) {
        for (int32_t i = 0; i < n; i++) instanceDelete(instanceCreate(mob, true));
        instancePurge();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateDeletePurge)->Arg(16)->Arg(1024);

// Recycled instances come back from the free stack without being made.
static void BM_RecycledShots(benchmark::State& state) {
    classesReady();
    Atom shot = atomIntern("shot");
    for (auto _ : state) instanceDelete(instanceCreate(shot, true));
    instancesClearAll();
}
BENCHMARK(BM_RecycledShots);

// The owner of a member cell among n live instances: the same object again
// (the remembered owner), or the first and last in turn (a full search).
static void BM_CellOwner(benchmark::State& state) {
    classesReady();
    int32_t n = int32_t(state.range(0));
    bool alternate = state.range(1) != 0;
    Atom mob = atomIntern("mob");
    ScriptObject* first = instanceCreate(mob, true);
    ScriptObject* last = first;
    for (int32_t i = 1; i < n; i++) last = instanceCreate(mob, true);
    const void* cells[2] = {memberFind(last, atomIntern("Hp")).payload, memberFind(first, atomIntern("Hp")).payload};
    int32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(instanceCellOwner(cells[k]));
        if (alternate) k ^= 1;
    }
    instancesClearAll();
}
BENCHMARK(BM_CellOwner)->Args({16, 0})->Args({4096, 0})->Args({16, 1})->Args({4096, 1});
