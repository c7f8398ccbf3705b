// Branch calls through a cached call site, and compiling a module source.
#include <benchmark/benchmark.h>

#include <string>

#include "core/object_table.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/module.h"
#include "script/object_services.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

// Times calling a script branch from C++ and compiling a module from text. Both benchmarks
// initialise the value system, then the compiler, and build the same small module. For the call,
// an object handle is registered and the callTarget hook maps it to a branch table made from the
// module's qualified name.
const char* const benchSource =
    "branch step(INTEGER n)\n"
    "  INTEGER total = 0\n"
    "  for INTEGER i = 1 .. n\n"
    "    total += i * 2\n"
    "  next\n"
    "  return total\n"
    "end\n"
    "branch run()\n"
    "  return step(4)\n"
    "end\n";

struct BenchObject {
    int cell = 0;
    BranchTable* table = nullptr;
    uint32_t handle = 0;
};
BenchObject benchObject;

// Answers for the benchmark's own handle alone; for another handle it returns false and leaves the
// target untouched.
bool benchTarget(uint32_t h, CallTarget* target) {
    if (h != benchObject.handle) return false;
    *target = CallTarget{benchObject.table, 0};
    return true;
}

ScriptModule* benchModule() {
    ScriptModule* m = moduleNew();
    m->name = atomIntern("bench");
    m->zone = atomIntern("MAIN");
    m->qualifiedName = atomIntern("MAIN:bench");
    compileModuleSource(m, benchSource, "bench.tme");
    return m;
}

void BM_BranchCallCached(benchmark::State& state) {
    valueSystemInit();
    compilerInit();
    compilerState.loggingOff = 1;
    ScriptModule* m = benchModule();
    modulesInstallBatch(m);
    Atom names[] = {m->qualifiedName};
    benchObject.table = branchTableNew(names, 1);
    // The cell's address serves to obtain a handle; benchTarget compares handles and does not read
    // the cell.
    benchObject.handle = objectTableAdd(&benchObject.cell);
    objectServices.callTarget = benchTarget;
    CallRecord record{};
    for (auto _ : state) {
        // A fresh record each round keeps one call's state out of the next.
        record = CallRecord{};
        // The branch run itself calls step, so one dispatch also covers a nested call and a loop.
        record.calledName = atomIntern("run");
        record.target = benchObject.handle;
        benchmark::DoNotOptimize(scriptCallDispatch(benchObject.handle, &record));
        tempReset();
    }
    // The hook goes first, so that it cannot hand out the branch table once that is freed.
    objectServicesReset();
    branchTableFree(benchObject.table);
    objectTableRemove(benchObject.handle);
}
BENCHMARK(BM_BranchCallCached);

void BM_CompileModuleSource(benchmark::State& state) {
    valueSystemInit();
    compilerInit();
    compilerState.loggingOff = 1;
    for (auto _ : state) {
        ScriptModule* m = benchModule();
        // Cleared before the module is freed, or the compiler state could still point at it.
        compilerState.currentModule = nullptr;
        moduleFree(m);
    }
}
BENCHMARK(BM_CompileModuleSource);

}  // namespace
