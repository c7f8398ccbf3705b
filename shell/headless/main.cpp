// tolmi-headless [--frames N] [--frame-ms MS] [--first-generation G] GAME [-tmi]: runs a game without
// a window. GAME is what the engine's first argument is: a "tmi" or "tmd"
// path, whose folder becomes the current folder, or the game's name. The game
// runs until a script calls "sys:shutdown" or N frames have run, then shuts
// down. --frame-ms serves tests: the frame clock then reads no wall clock and
// every frame measures MS milliseconds (a frame-rate lock's sleep included),
// so timed calls fall on known frames. --first-generation G serves tests
// too: object-table slots then start at generation G, so their generations
// run out after a few reuses. "-h" and "--help" print the usage.
// SIGINT or SIGTERM stops a running script and ends the game as after
// "sys:shutdown"; a second one ends the program at once.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/object_table.h"
#include "render/fonts/fonts_freetype.h"
#include "shell/audio/audio_driver.h"
#include "shell/drivers/drivers.h"
#include "shell/http/http_driver.h"
#include "shell/video/video_driver.h"
#include "render/render_state.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "shell/stop_request.h"

namespace {

struct HeadlessArgs {
    const char* game = nullptr;
    const char* option = nullptr;
    long frames = -1;     // -1: until "sys:shutdown"
    long frameMs = -1;    // -1: the wall clock
    long firstGeneration = -1;  // -1: object slots start at generation 1
};

bool parseCount(const char* text, long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || n < 0) return false;
    *out = n;
    return true;
}

bool parseArgs(int argc, char** argv, HeadlessArgs* args) {
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        long* target = strcmp(argv[i], "--frames") == 0     ? &args->frames
                       : strcmp(argv[i], "--frame-ms") == 0 ? &args->frameMs
                       : strcmp(argv[i], "--first-generation") == 0 ? &args->firstGeneration
                                                            : nullptr;
        if (!target || !parseCount(i + 1 < argc ? argv[i + 1] : nullptr, target)) return false;
    }
    if (i >= argc || strcmp(argv[i], "-h") == 0) return false;
    args->game = argv[i++];
    if (i < argc) args->option = argv[i];
    return true;
}

int startupFailed(const char* what, const char* game) {
    fprintf(stderr, "tolmi-headless: %s: %s\n", what, game);
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessArgs args;
    if (!parseArgs(argc, argv, &args)) {
        fprintf(stderr, "usage: tolmi-headless [--frames N] [--frame-ms MS] [--first-generation G] GAME [-tmi]\n");
        return 2;
    }
    if (args.frameMs >= 0) frameClockSetTimer(&frameClockSteppedTimer);
    if (args.firstGeneration >= 0) objectTableSetFirstGeneration(uint32_t(args.firstGeneration));
    // Text in window-system fonts still draws; their libraries load with the
    // first font. Everything else of the platform stays on its dummy.
    driversUse({&videoDummy, &audioDummy, &httpDummy, &fontsFreetype});
    stopSignalsInstall();
    frameClockStart();
    shellInstall();
    if (!startupConfigure(argv[0], args.game, args.option)) return startupFailed("game not found", args.game);
    startupSeed(shellTicks());
    if (const char* problem = startupGameProblem()) return startupFailed(problem, args.game);
    // No window: the renderer still starts, so the drawing built-ins work.
    renderStartup();
    gameStart(startupState.gameName);
    startupReportCompileErrors("tolmi-headless");
    if (!gameHasEntryClass()) {
        // A damaged or empty game (neither its packed file nor its source
        // folders gave an entry class) would run an empty loop for ever.
        diagFinish();
        renderShutdown();
        soundShutdown();
        return startupFailed("no entry class MAIN:GAME", args.game);
    }
    for (long frame = 0; !gameLoop.exitRequested && !stopRequestTake() && frame != args.frames; frame++) {
        if (args.frameMs >= 0) frameClockStepTimer(uint32_t(args.frameMs));
        frameTick();
        gameStep();
    }
    stopRequestTake();  // a stop during the last frame: its line, and the shutdown's scripts run
    gameShutdown();
    diagFinish();
    renderShutdown();
    soundShutdown();
    return EXIT_SUCCESS;
}
