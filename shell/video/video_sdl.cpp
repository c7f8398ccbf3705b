/*
 * Fills a VideoDriver table with thin wrappers over SDL 1.2 calls, turning SDL's integer results
 * into the bool answers the table promises. sdlStart has to succeed before the window and event
 * entries are used.
 */
#include "shell/video/video_sdl.h"

namespace {

// SDL_INIT_NOPARACHUTE keeps SDL from catching fatal signals such as a segmentation fault.
bool sdlStart() { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) == 0; }
SDL_Surface* sdlSetMode(int32_t width, int32_t height, uint32_t flags) {
    return SDL_SetVideoMode(width, height, 32, flags);
}
void sdlShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
void sdlLock(SDL_Surface* s) {
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
}
void sdlUnlock(SDL_Surface* s) {
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}
void sdlFlip(SDL_Surface* s) { SDL_Flip(s); }
void sdlCaption(const char* text) { SDL_WM_SetCaption(text, text); }
void sdlWarp(uint16_t x, uint16_t y) { SDL_WarpMouse(x, y); }
const char* sdlKeyName(int32_t code) { return SDL_GetKeyName(SDLKey(code)); }
void sdlTextInput(bool on) {
    SDL_EnableUNICODE(on ? 1 : 0);
    // A held key repeats after 500 ms, then every 30 ms; a delay of 0 turns repeating off.
    if (on) SDL_EnableKeyRepeat(500, 30);
    else SDL_EnableKeyRepeat(0, 0);
}
bool sdlPollEvent(SDL_Event* event) { return SDL_PollEvent(event) != 0; }
const uint8_t* sdlKeyStates(int* count) { return SDL_GetKeyState(count); }
// SDL 1.2 has no wait with a time-out: its own wait polls every 10 ms, and
// so does this one, until the time is up.
bool sdlWaitEvent(SDL_Event* event, uint32_t millis) {
    uint32_t start = SDL_GetTicks();
    for (;;) {
        if (SDL_PollEvent(event)) return true;
        // Unsigned subtraction survives the tick counter's wrap: from 4294967290 to 4 counts as 10
        // ms.
        if (SDL_GetTicks() - start >= millis) return false;
        SDL_Delay(10);
    }
}

}  // namespace

const VideoDriver videoSdl = {"sdl",        sdlStart,     sdlSetMode,   sdlShowCursor, sdlLock,
                              sdlUnlock,    sdlFlip,      sdlCaption,   sdlWarp,       sdlKeyName,
                              sdlTextInput, sdlPollEvent, sdlKeyStates, sdlWaitEvent};
