// Arena bump allocation against malloc for the small cells temporaries use.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/arena.h"

// Times 1,000 allocations of 16 bytes per iteration, first from an arena between a mark and a
// release, then from malloc with one free per cell.
static void arenaSmallCells(benchmark::State& state) {
    Arena* arena = arenaCreate(16);
    for (auto _ : state) {
        arenaMark(arena);
        for (int i = 0; i < 1000; i++) benchmark::DoNotOptimize(arenaAlloc(arena, 16));
        arenaRelease(arena);
    }
    arenaDestroy(arena);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(arenaSmallCells);

static void mallocSmallCells(benchmark::State& state) {
    void* cells[1000];
    for (auto _ : state) {
        // The pointers are kept because the frees belong to the timed work.
        for (void*& p : cells) benchmark::DoNotOptimize(p = malloc(16));
        for (void* p : cells) free(p);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(mallocSmallCells);
