#pragma once
// The window system behind the display and the input: a table of functions
// over SDL 1.2's video and events in the window program, and a dummy one
// (no window, no events, no keys down) that every program starts with. The
// SDL types are used for their layout only; the dummy calls nothing of SDL.
#include <SDL.h>

#include <cstdint>

struct VideoDriver {
    const char* name;
    // Starts the window system; false, with SDL's error set, when it cannot.
    bool (*start)();
    // A 32-bit window surface of the size with SDL's mode flags; null when refused.
    SDL_Surface* (*setMode)(int32_t width, int32_t height, uint32_t flags);
    void (*showCursor)(bool shown);
    void (*lockSurface)(SDL_Surface* surface);
    void (*unlockSurface)(SDL_Surface* surface);
    void (*flip)(SDL_Surface* surface);
    void (*setCaption)(const char* text);
    void (*warpMouse)(uint16_t x, uint16_t y);
    // The window system's name of a key code; never null.
    const char* (*keyName)(int32_t code);
    // Typed characters (with key repeat) on or off.
    void (*textInput)(bool on);
    // The next pending event into *event; false when there is none.
    bool (*pollEvent)(SDL_Event* event);
    // The key-state array and its length; null when there is none.
    const uint8_t* (*keyStates)(int* count);
    // Like pollEvent, but waits up to the milliseconds for an event to come.
    bool (*waitEvent)(SDL_Event* event, uint32_t millis);
};

extern const VideoDriver videoDummy;
// The driver in use: videoDummy until a program picks another.
extern const VideoDriver* videoDriver;
