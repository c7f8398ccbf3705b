#pragma once
// What the shell's unit tests share: SDL's video on the dummy driver, the
// MAIN record filled from record text, and the start-up values put back.
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "data/record_text.h"
#include "data/settings.h"
#include "shell/startup.h"

namespace shelltest {

// SDL's video, on the dummy driver unless the environment names another.
inline bool sdlVideoUp() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) == 0;
}

// The MAIN record holds exactly the rows of the text.
inline void mainFromText(const std::string& text) {
    recordClear(settingsMain());
    StringList lines = recordTextLines(text.c_str(), int64_t(text.size()));
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
}

// Start-up values of a game of the given size, restored afterwards.
struct ScreenSize {
    StartupState saved = startupState;
    ScreenSize(int32_t x, int32_t y, bool full = false) {
        startupState.screenX = x;
        startupState.screenY = y;
        startupState.fullScreen = full;
    }
    ~ScreenSize() {
        startupState = saved;
        recordClear(settingsMain());
    }
};

}  // namespace shelltest
