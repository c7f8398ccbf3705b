// Presenting a frame of the default game size on SDL's dummy video driver:
// the pixel doubling at window scale 2 and the whole present at scales 1, 2.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "data/record_text.h"
#include "data/settings.h"
#include "shell/display.h"
#include "shell/startup.h"

namespace {

// Opens the display at the wanted scale. False means that SDL did not start, or that no window
// opened or it came out at another scale, so a benchmark never times the wrong size.
bool windowAt(int32_t scale) {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) return false;
    startupState.screenX = 540;
    startupState.screenY = 660;
    startupState.fullScreen = 0;
    std::string rows = "BEGIN settings DISPLAY\n INTEGER HardwareScale = " + std::to_string(scale) + "\nEND\n";
    // Cleared before the merge, so the scale set by an earlier benchmark does not linger.
    recordClear(settingsMain());
    StringList lines = recordTextLines(rows.c_str(), int64_t(rows.size()));
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
    return openDisplay() && display.windowScale == scale;
}

void doublePixels(benchmark::State& state) {
    if (!windowAt(2)) return state.SkipWithError("no window");
    for (auto _ : state) {
        presentDoublePixels();
        benchmark::ClobberMemory();
    }
    // Bytes written per pass: 540 * 660 pixels, each becoming four pixels of 4 bytes, which is
    // 5702400.
    state.SetBytesProcessed(state.iterations() * 540 * 660 * 4 * 4);
}
BENCHMARK(doublePixels);

void presentWholeFrame(benchmark::State& state) {
    if (!windowAt(int32_t(state.range(0)))) return state.SkipWithError("no window");
    for (auto _ : state) presentFrame();
}
BENCHMARK(presentWholeFrame)->Arg(1)->Arg(2);

}  // namespace
