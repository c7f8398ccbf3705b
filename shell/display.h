#pragma once
// The window and its presentation: one SDL window with a 32-bit surface
// (colour word A<<24 | R<<16 | G<<8 | B), into which the game draws in game
// pixels (ScreenX by ScreenY of the start-up settings). At window scale 2
// every game pixel shows as a 2 x 2 block: the game draws into a back buffer
// of game size and presentation doubles it into the window.
#include <cstddef>
#include <cstdint>

#include "data/settings.h"
#include "render/target_view.h"

struct SDL_Surface;

struct DisplayState {
    SDL_Surface* videoSurface = nullptr;  // the window's surface; null until openDisplay
    int32_t windowScale = 0;              // 1 or 2: window pixels per game pixel along each axis
    uint8_t hardwareScreen = 0;           // the surface was asked for as a double-buffered hardware surface
    uint32_t* backBuffer = nullptr;       // ScreenX x ScreenY colour words, only at scale 2
    int32_t backBufferWidth = 0;          // its size when it was made; rows are this many words
    int32_t backBufferHeight = 0;
};

extern DisplayState display;

// Starts the video driver, trying a second time where the first fails;
// false, with SDL's error set, when neither start did.
bool displayStart();
// Opens the window: ScreenX x scale by ScreenY x scale at 32 bits, full
// screen when FullScreen is set, the scale and the hardware surface from the
// group DISPLAY (HardwareScale clamped to 1..2 windowed, 1 in full screen),
// the cursor hidden. The back buffer is allocated before the window: when it
// cannot be, the window opens at scale 1. False when SDL refuses the video
// mode. SDL's video must be initialised. A second call opens the window anew.
bool openDisplay();
// The window scale openDisplay will ask for: the group DISPLAY of the
// settings store clamped as above; sets hardwareScreen.
int32_t displayReadSettings();
// One frame: lock, screen target, the render state reset, the game's render
// branch, the consoles over it (the error console over them all), the
// doubling at scale 2, unlock, flip. The
// loading indicator is held off meanwhile and waits again from the frame's
// start.
void presentFrame();
// The same frame with scene and overlay drawing in place of the game's
// render branch and the consoles.
void presentFrameDrawing(void (*scene)(), void (*overlay)());
// Doubles the back buffer into the surface at scale 2; nothing at scale 1.
void presentDoublePixels();
// Points the renderer's screen target at the surface (scale 1) or at the
// back buffer (scale 2), never larger than the surface holds; no pixels
// without a window.
void displaySetScreenTarget();
// Lock and unlock the surface when SDL needs it for the surface.
void surfaceLock();
void surfaceUnlock();
// The window's title and icon title.
void displaySetCaption(const char* text);

// The settings keys the window reads, of DISPLAY.
extern const SettingsKeyTable displayKeys;
