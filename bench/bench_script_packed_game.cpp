// Loading a large game's database: importing its source folder (record text
// and script compiles) against reading its packed file (records in binary
// form and compiled modules), with the packed file plain or fully coded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/database.h"
#include "data/game_config.h"
#include "data/hooks.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "script/compiler_setup.h"
#include "script/database_scripts.h"
#include "script/module.h"
#include "script/module_stream.h"
#include "script/value.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// 400 record files in four clusters, 300 strings, 120 script modules.
std::string makeGame(const char* compression) {
    std::string pattern = (fs::temp_directory_path() / "tolmi_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    fs::path root = pattern;
    std::string tmi = "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\n";
    if (*compression) tmi += std::string("  ATOMS Compression = ") + compression + "\n";
    writeFile(root / "big.tmi", tmi + "END\n");
    const char* clusters[] = {"Texture", "Sprite", "Brush", "FX"};
    for (int c = 0; c < 4; c++) {
        for (int f = 0; f < 100; f++) {
            std::string text;
            for (int r = 0; r < 6; r++) {
                text += "BEGIN " + std::string(clusters[c]) + " item" + std::to_string(f * 6 + r) + "\n";
                text += "  ATOM File = image" + std::to_string(r) + "\n  INTEGER Frames = " + std::to_string(f) +
                        " 4 8\n  FLOAT Scale = 1.5 2.5\n  VECTOR Pos = |1 2 3 4|\nEND\n";
            }
            std::string name = "f";
            name += std::to_string(f);
            name += ".tme";
            writeFile(root / "big" / clusters[c] / name, text);
        }
    }
    std::string strings;
    for (int s = 0; s < 300; s++) strings += "#Key" + std::to_string(s) + "\nSome text of entry " + std::to_string(s) + "\n";
    writeFile(root / "big/String/strings.txt", strings);
    for (int m = 0; m < 120; m++) {
        std::string source;
        for (int b = 0; b < 8; b++) {
            source += "branch b" + std::to_string(b) + "(INTEGER n = 3, FLOAT f = 0.5)\n"
                      "  INTEGER total = 0\n  for INTEGER i = 1 .. n\n    total = total + i * " +
                      std::to_string(b) + "\n  next\n  if total > 10\n    return {1, 2, 3}\n  endif\n"
                      "  return total + f\nend\n";
        }
        source += "eval e(a) a * 2 + 1\n";
        writeFile(root / "big/Scripta" / ("m" + std::to_string(m) + ".tme"), source);
    }
    return pattern;
}

void dropModules() {
    ScriptModule* m = moduleList.head;
    moduleList = {};
    while (m) {
        ScriptModule* next = m->next;
        m->next = nullptr;
        moduleFree(m);
        m = next;
    }
}

void loadOnce() {
    databaseListFree();
    gameConfigReset();
    recordClear(recordMain());
    recordClear(recordScratch());
    databaseStartup(atomIntern("big"));
    databaseSetup();
    benchmark::DoNotOptimize(databaseCount());
    dropModules();
}

// Each run starts from the source folder, or from the packed file the
// first load wrote.
void runLoads(benchmark::State& state, const char* compression, bool packed) {
    valueSystemInit();
    compilerInit();
    compilerState.loggingOff = 1;
    databaseScriptsInstall();
    moduleStreamInstallHooks();
    std::string folder = makeGame(compression);
    vfsSetCurrentDir(folder.c_str());
    loadOnce();  // writes big.tmd
    writeFile(fs::path(folder) / "big.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n");
    if (!packed) fs::remove(fs::path(folder) / "big.tmd");
    else fs::remove_all(fs::path(folder) / "big");
    for (auto _ : state) loadOnce();
    state.counters["tmd bytes"] = packed ? double(fs::file_size(fs::path(folder) / "big.tmd")) : 0;
    databaseListFree();
    gameConfigReset();
    vfsSetCurrentDir("/");
    fs::remove_all(folder);
}

void BM_LoadFromSource(benchmark::State& state) { runLoads(state, "", false); }
void BM_LoadFromPackedPlain(benchmark::State& state) { runLoads(state, "", true); }
void BM_LoadFromPackedCoded(benchmark::State& state) { runLoads(state, "int float atom char dictionary huffman rle", true); }

BENCHMARK(BM_LoadFromSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPackedPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPackedCoded)->Unit(benchmark::kMillisecond);

}  // namespace
