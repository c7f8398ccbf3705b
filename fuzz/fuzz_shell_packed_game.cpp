// A packed game from any bytes, opened as the start-up opens it: the bytes
// are the main database's packed file "fz.tmd" in the game's folder, with no
// source folder to fall back to. Its configuration goes into the MAIN
// record, then the boot reads the clusters, strings and compiled modules,
// builds the classes and runs the entry class and the first game step. A
// damaged file is reported and leaves an empty game, never a fault. Its
// compiled code is unchecked and may loop forever, which is any program's
// right: the runs of one input share a step budget.
#include <cstdint>
#include <string>

#include "shell/drivers/platform_drivers.h"
#include "fuzz_game_support.h"
#include "render/render_state.h"
#include "script/step_budget.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/startup.h"

namespace {
// Far above what the seeds take, small enough that an endless loop costs
// milliseconds.
constexpr int64_t kSteps = 100000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driversUse(platformDrivers);
    fuzzgame::engineStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::writeFile("fz.tmd", std::string(reinterpret_cast<const char*>(data), size));
    Atom game = fuzzgame::configure();
    scriptStepsLeft = kSteps;
    startupReadVisual();
    startupState.writeBackSettings = 0;
    gameFreeWorld();
    gameBoot(game);
    gameApplyDisplay();
    if (gameHasEntryClass()) gameStep();
    gameShutdown();
    fuzzgame::forget();
    return 0;
}
