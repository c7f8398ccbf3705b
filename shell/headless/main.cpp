// tolmi-headless [--frames N] GAME [-tmi]: runs a game without a window. GAME
// is what the engine's first argument is: a "tmi" or "tmd" path, whose
// folder becomes the current folder, or the game's name. The game runs
// until a script calls "sys:shutdown" or N frames have run, then shuts down.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/fonts/fonts_freetype.h"
#include "render/render_state.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/sound.h"
#include "shell/startup.h"

namespace {

struct HeadlessArgs {
    const char* game = nullptr;
    const char* option = nullptr;
    long frames = -1;  // -1: until "sys:shutdown"
};

bool parseFrames(const char* text, long* frames) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || n < 0) return false;
    *frames = n;
    return true;
}

bool parseArgs(int argc, char** argv, HeadlessArgs* args) {
    int i = 1;
    if (i < argc && strcmp(argv[i], "--frames") == 0) {
        if (!parseFrames(i + 1 < argc ? argv[i + 1] : nullptr, &args->frames)) return false;
        i += 2;
    }
    if (i >= argc) return false;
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
        fprintf(stderr, "usage: tolmi-headless [--frames N] GAME [-tmi]\n");
        return 2;
    }
    // Text in window-system fonts still draws; their libraries load with the
    // first font. Everything else of the platform stays on its dummy.
    fontDriver = &fontsFreetype;
    frameClockStart();
    shellInstall();
    if (!startupConfigure(argv[0], args.game, args.option) || !startupGameFound())
        return startupFailed("game not found", args.game);
    startupSeed(shellTicks());
    if (!startupHasMainDatabase()) return startupFailed("no MAIN database", args.game);
    // No window: the renderer still starts, so the drawing built-ins work.
    renderStartup();
    gameStart(startupState.gameName);
    if (!gameHasEntryClass()) {
        // A damaged or empty game (neither its packed file nor its source
        // folders gave an entry class) would run an empty loop for ever.
        renderShutdown();
        soundShutdown();
        return startupFailed("no entry class MAIN:GAME", args.game);
    }
    for (long frame = 0; !gameLoop.exitRequested && frame != args.frames; frame++) {
        frameTick();
        gameStep();
    }
    gameShutdown();
    renderShutdown();
    soundShutdown();
    return EXIT_SUCCESS;
}
