/*
 * Supplies a driver table whose functions touch no window: starting succeeds, a mode request
 * yields null, and both event calls return false at once.
 */
#include "shell/video/video_driver.h"

namespace {

bool noStart() { return true; }
SDL_Surface* noMode(int32_t, int32_t, uint32_t) { return nullptr; }
void noCursor(bool) {}
void noSurface(SDL_Surface*) {}
void noCaption(const char*) {}
void noWarp(uint16_t, uint16_t) {}
const char* noKeyName(int32_t) { return "unknown key"; }
void noTextInput(bool) {}
bool noEvent(SDL_Event*) { return false; }
// No window, nothing to wait for.
bool noWait(SDL_Event*, uint32_t) { return false; }
const uint8_t* noKeys(int* count) {
    *count = 0;
    return nullptr;
}

}  // namespace

// Entries follow VideoDriver's field order; noSurface fills three slots, lock, unlock and flip,
// which share one signature.
const VideoDriver videoDummy = {"dummy",     noStart, noMode,    noCursor, noSurface, noSurface, noSurface,
                                noCaption,   noWarp,  noKeyName, noTextInput, noEvent, noKeys,   noWait};
const VideoDriver* videoDriver = &videoDummy;
