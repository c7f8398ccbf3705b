// Reading record text from a file, for texts of 10^4, 10^5 and 10^6 lines of
// about 50 bytes (10^6 lines are a 50 MB file): rows of fields with distinct
// names, and random bytes. The time per line stays flat as the text grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/data_record.h"
#include "data/record_text.h"

namespace {

namespace fs = std::filesystem;

uint32_t lcgState = 12345;
uint32_t lcgNext() {
    lcgState = lcgState * 214013u + 2531011u;
    return (lcgState >> 16) & 0x7fff;
}

std::string word(int length) {
    std::string w;
    for (int i = 0; i < length; i++) w += char('a' + lcgNext() % 26);
    return w;
}

// Rows of eight field lines; every row and field name is a new word.
std::string rowsText(int64_t lines) {
    std::string text;
    text.reserve(size_t(lines) * 52);
    for (int64_t n = 0; n < lines;) {
        text += "BEGIN Sprite " + word(12) + std::to_string(n) + "\n";
        n++;
        for (int f = 0; f < 8 && n < lines; f++, n++)
            text += "  INTEGERS " + word(22) + " = " + std::to_string(lcgNext()) + " " + std::to_string(lcgNext()) +
                    " " + std::to_string(n) + "\n";
        text += "END\n";
        n++;
    }
    return text;
}

// 50 random bytes and a line feed per line.
std::string randomText(int64_t lines) {
    std::string text;
    text.reserve(size_t(lines) * 51);
    for (int64_t n = 0; n < lines; n++) {
        for (int i = 0; i < 50; i++) text += char(1 + lcgNext() % 255);
        text += '\n';
    }
    return text;
}

void readText(benchmark::State& state, std::string (*make)(int64_t)) {
    int64_t lines = state.range(0);
    std::string pattern = (fs::temp_directory_path() / "tolmi_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    std::string path = pattern + "/big.tme";
    {
        std::string text = make(lines);
        std::ofstream(path, std::ios::binary) << text;
        state.counters["bytes"] = double(text.size());
    }
    for (auto _ : state) {
        DataRecord* record = recordNew();
        recordReadText(path.c_str(), record, mergeDuplicate, false);
        benchmark::DoNotOptimize(recordRowCount(record));
        recordFree(record);
    }
    fs::remove_all(pattern);
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["per_line"] =
        benchmark::Counter(double(state.iterations() * lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void recordTextRows(benchmark::State& state) { readText(state, rowsText); }
void recordTextRandom(benchmark::State& state) { readText(state, randomText); }

}  // namespace

BENCHMARK(recordTextRows)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(recordTextRandom)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
