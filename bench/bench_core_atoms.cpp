// Atom interning against a standard hash map of names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/atoms.h"

// Looks up 2,000 names that were all inserted before timing starts, through atomIntern and through
// an unordered_map, so the timed loops measure hits and not insertions.
static std::vector<std::string> names() {
    std::vector<std::string> out;
    // Index 57 gives "Group7:Key57": the prefix repeats every 50 names, while the key number keeps
    // all names distinct.
    for (int i = 0; i < 2000; i++) out.push_back("Group" + std::to_string(i % 50) + ":Key" + std::to_string(i));
    return out;
}

static void atomInternKnown(benchmark::State& state) {
    std::vector<std::string> list = names();
    for (const std::string& n : list) atomIntern(n.c_str());
    for (auto _ : state)
        for (const std::string& n : list) benchmark::DoNotOptimize(atomIntern(n.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(list.size()));
}
BENCHMARK(atomInternKnown);

static void unorderedMapKnown(benchmark::State& state) {
    std::vector<std::string> list = names();
    std::unordered_map<std::string, int> map;
    for (const std::string& n : list) map.emplace(n, int(map.size()));
    for (auto _ : state)
        for (const std::string& n : list) benchmark::DoNotOptimize(map.find(n)->second);
    state.SetItemsProcessed(state.iterations() * int64_t(list.size()));
}
BENCHMARK(unorderedMapKnown);
