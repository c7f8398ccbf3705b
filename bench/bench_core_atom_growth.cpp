// Interning n names never seen before, for n = 10^4, 10^5 and 10^6: the time
// per name stays flat as the table grows. The names are six-letter words
// (similar names with similar byte sums) and long words of random bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/atoms.h"

namespace {

uint64_t nameCounter = 0;  // names stay distinct across runs: the table keeps every name

std::vector<std::string> sixLetterWords(int64_t n) {
    std::vector<std::string> out;
    out.reserve(size_t(n));
    for (int64_t i = 0; i < n; i++) {
        uint64_t k = nameCounter++;
        std::string w(6, 'a');
        for (int d = 5; d >= 0; d--, k /= 26) w[size_t(d)] = char('a' + k % 26);
        out.push_back(w);
    }
    return out;
}

std::vector<std::string> randomWords(int64_t n) {
    std::vector<std::string> out;
    out.reserve(size_t(n));
    uint32_t state = uint32_t(nameCounter * 2654435761u + 1);
    for (int64_t i = 0; i < n; i++) {
        std::string w = std::to_string(nameCounter++);  // keeps it distinct
        w.insert(w.begin(), 'r');
        for (int j = 0; j < 24; j++) {
            state = state * 214013u + 2531011u;
            w += char(33 + (state >> 16) % 94);
        }
        out.push_back(w);
    }
    return out;
}

void intern(benchmark::State& state, std::vector<std::string> (*make)(int64_t)) {
    int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = make(n);
        state.ResumeTiming();
        for (const std::string& name : names) benchmark::DoNotOptimize(atomIntern(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_name"] = benchmark::Counter(double(state.iterations() * n),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void atomInternDistinctSixLetters(benchmark::State& state) { intern(state, sixLetterWords); }
void atomInternDistinctRandom(benchmark::State& state) { intern(state, randomWords); }

}  // namespace

BENCHMARK(atomInternDistinctSixLetters)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(atomInternDistinctRandom)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
