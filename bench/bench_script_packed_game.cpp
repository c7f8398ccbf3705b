// Booting a large game's database: importing its source folder (record text
// and script compiles) against reading its packed file (records in binary
// form and compiled modules), with the packed file plain or fully coded.
// Every boot runs in a child process of its own, so it starts on a fresh
// heap as a real boot does and pays for nothing a previous one left behind;
// the child reports the processor time of its boot through a pipe. The last two benchmarks boot
// from source and from the packed file by turns and print how many times
// faster the packed boot is.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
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

constexpr const char* kCoded = "int float atom char dictionary huffman rle";

void load() {
    databaseStartup(atomIntern("big"));
    databaseSetup();
    benchmark::DoNotOptimize(databaseCount());
}

void bootSetup() {
    valueSystemInit();
    compilerInit();
    compilerState.loggingOff = 1;
    databaseScriptsInstall();
    moduleStreamInstallHooks();
}

// The processor time of this process, its kernel time (page faults) too:
// unlike the wall clock it does not count the time others hold the CPU.
double processSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Boots the game of the folder in a child process; its processor time in
// seconds, or a negative number when the child did not report.
double bootInChild(const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // Free memory goes back first, so the child grows its heap on fresh
    // pages as a new process does, not on copies of the parent's.
    malloc_trim(0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        vfsSetCurrentDir(folder.c_str());
        double start = processSeconds();
        load();
        double seconds = processSeconds() - start;
        _exit(write(fds[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (pid < 0 || read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return seconds;
}

// A game folder holding only the source folder, or only the packed file
// that a first boot wrote.
std::string makeBootFolder(const char* compression, bool packed) {
    std::string folder = makeGame(compression);
    if (bootInChild(folder) < 0) abort();  // writes big.tmd
    writeFile(fs::path(folder) / "big.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n");
    if (!packed) fs::remove(fs::path(folder) / "big.tmd");
    else fs::remove_all(fs::path(folder) / "big");
    return folder;
}

void runLoads(benchmark::State& state, const char* compression, bool packed) {
    bootSetup();
    std::string folder = makeBootFolder(compression, packed);
    for (auto _ : state) {
        double seconds = bootInChild(folder);
        if (seconds < 0) state.SkipWithError("the boot did not report");
        state.SetIterationTime(seconds);
    }
    state.counters["tmd bytes"] = packed ? double(fs::file_size(fs::path(folder) / "big.tmd")) : 0;
    fs::remove_all(folder);
}

// Source and packed boots by turns, so a busy machine slows both alike.
void runRatio(benchmark::State& state, const char* compression) {
    bootSetup();
    std::string source = makeBootFolder(compression, false);
    std::string packed = makeBootFolder(compression, true);
    double sourceSeconds = 0, packedSeconds = 0;
    for (auto _ : state) {
        double a = bootInChild(source), b = bootInChild(packed);
        if (a < 0 || b < 0) state.SkipWithError("a boot did not report");
        sourceSeconds += a;
        packedSeconds += b;
        state.SetIterationTime(a + b);
    }
    double n = double(state.iterations());
    state.counters["source_ms"] = sourceSeconds / n * 1e3;
    state.counters["packed_ms"] = packedSeconds / n * 1e3;
    state.counters["source/packed"] = sourceSeconds / packedSeconds;
    fs::remove_all(source);
    fs::remove_all(packed);
}

void BM_LoadFromSource(benchmark::State& state) { runLoads(state, "", false); }
void BM_LoadFromPackedPlain(benchmark::State& state) { runLoads(state, "", true); }
void BM_LoadFromPackedCoded(benchmark::State& state) { runLoads(state, kCoded, true); }
void BM_PackedPlainAgainstSource(benchmark::State& state) { runRatio(state, ""); }
void BM_PackedCodedAgainstSource(benchmark::State& state) { runRatio(state, kCoded); }

BENCHMARK(BM_LoadFromSource)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPackedPlain)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromPackedCoded)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedPlainAgainstSource)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackedCodedAgainstSource)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
