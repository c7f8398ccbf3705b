// Tokenizing and compiling one module source of 10^4, 10^5 and 10^6 lines:
// one-word lines outside any block, and one branch of that many statements.
// The time per line stays flat as the source grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "data/tokenizer.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/module.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

namespace {

// Measures how tokenizing and compiling scale with the length of the source. The text is generated
// once, before the timed loop, from the line count given as the benchmark's argument. Each
// iteration then builds its result from scratch and releases it, so the release is timed too.
std::string oneWordLines(int64_t lines) {
    std::string text;
    for (int64_t i = 0; i < lines; i++) text += "a\n";
    return text;
}

// The text has exactly the requested number of lines: two opening lines, lines - 3 statements and
// the closing one, so 10000 lines hold 9997 statements. Below three lines the loop adds nothing
// and three lines still come out. The remainder keeps the constants between 0 and 99, so line
// lengths barely vary.
std::string statementLines(int64_t lines) {
    std::string text = "branch main\n  INTEGER x = 0\n";
    for (int64_t i = 2; i < lines - 1; i++) text += "  x = x + " + std::to_string(i % 100) + "\n";
    return text + "end\n";
}

void compile(benchmark::State& state, std::string (*make)(int64_t)) {
    valueSystemInit();
    compilerInit();
    compilerState.loggingOff = 1;
    int64_t lines = state.range(0);
    std::string text = make(lines);
    for (auto _ : state) {
        ScriptModule* module = moduleNew();
        module->name = atomIntern("bench");
        module->zone = atomIntern("MAIN");
        module->qualifiedName = atomIntern("MAIN:bench");
        compileModuleSource(module, text.c_str(), "bench.tme");
        // The compiler state must let go of the module before it is freed.
        compilerState.currentModule = nullptr;
        moduleFree(module);
        tempReset();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    // kIsRate divides the line count by the elapsed time and kInvert takes the reciprocal, giving
    // seconds per line: 1000000 lines in 0.5 s show as 0.5 microseconds.
    state.counters["per_line"] =
        benchmark::Counter(double(state.iterations() * lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tokenize(benchmark::State& state) {
    int64_t lines = state.range(0);
    std::string text = oneWordLines(lines);
    for (auto _ : state) {
        TokenLines result = tokenizeLines(text.c_str());
        benchmark::DoNotOptimize(result.count);
        tokenLinesRelease(result);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["per_line"] =
        benchmark::Counter(double(state.iterations() * lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tokenizeOneWordLines(benchmark::State& state) { tokenize(state); }
void compileOneWordLines(benchmark::State& state) { compile(state, oneWordLines); }
void compileBranchStatements(benchmark::State& state) { compile(state, statementLines); }

}  // namespace

// Iterations(1) fixes a single pass per size instead of letting the library repeat the run until
// it has enough time, so each figure is one sample.
BENCHMARK(tokenizeOneWordLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(compileOneWordLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(compileBranchStatements)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
