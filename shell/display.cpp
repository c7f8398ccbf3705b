/*
 * Opens the window, gives the renderer memory to draw into and puts finished frames on the screen.
 * openDisplay reads the settings, prepares the back buffer and then sets the video mode; what it
 * decides is kept in display, which the other functions read. A frame locks the surface, sets the
 * screen target, draws, doubles the pixels if needed, unlocks and flips, in that order. The
 * locking and target steps are also used by the loading indicator, which draws outside the normal
 * frame.
 */
#include "shell/display.h"

#include <climits>
#include <cstdlib>

#include "data/hooks.h"
#include "data/settings.h"
#include "objects/game_object.h"
#include "objects/text_console.h"
#include "render/render_state.h"
#include "shell/busy_signal.h"
#include "shell/error_console.h"
#include "shell/game_loop.h"
#include "shell/startup.h"
#include "shell/video/video_driver.h"

DisplayState display = {.windowScale = 1};

namespace {

enum { displayHardwareScreen, displayHardwareScale };
constexpr const char* displayKeyNames[] = {"HardwareScreen", "HardwareScale"};

// Reads from the group the store's cursor stands on, so DISPLAY must be selected first.
int32_t settingInt(const char* key, int32_t fallback) {
    return recordIntByName(settingsMain(), atomIntern(key), fallback);
}

// A window whose surface SDL could not even size in its own int arithmetic
// is not asked for.
bool windowFits(int32_t scale) {
    // Four bytes per pixel, counted in 64 bits. A 20000 x 15000 game needs 1.2 billion bytes at
    // scale 1 and fits, but 4.8 billion at scale 2, so backBufferPrepare falls back to 1. A zero
    // dimension fails too.
    int64_t bytes = int64_t(startupState.screenX) * scale * int64_t(startupState.screenY) * scale * 4;
    return bytes > 0 && bytes <= INT_MAX;
}

void backBufferFree() {
    free(display.backBuffer);
    display.backBuffer = nullptr;
    display.backBufferWidth = display.backBufferHeight = 0;
}

// At scale 2 the back buffer comes first, so a failed allocation leaves a
// window at scale 1 rather than a renderer drawing through null.
int32_t backBufferPrepare(int32_t scale) {
    // Frees the buffer of an earlier window first, so each return of 1 below leaves none behind.
    backBufferFree();
    if (scale != 2) return 1;
    if (!windowFits(2)) return 1;
    size_t words = size_t(startupState.screenX) * size_t(startupState.screenY);
    display.backBuffer = static_cast<uint32_t*>(calloc(words, sizeof(uint32_t)));
    if (!display.backBuffer) return 1;
    display.backBufferWidth = startupState.screenX;
    display.backBufferHeight = startupState.screenY;
    return 2;
}

int32_t minInt(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

const SettingsKeyTable displayKeys{"DISPLAY", displayKeyNames};

int32_t displayReadSettings() {
    // Both defaults are set before the lookup, so a missing DISPLAY group means no hardware
    // surface and scale 1.
    display.hardwareScreen = 0;
    int32_t scale = 1;
    if (settingsSelectGroup(atomIntern(displayKeys.group))) {
        display.hardwareScreen = settingInt(displayKeyNames[displayHardwareScreen], 0) != 0;
        scale = settingInt(displayKeyNames[displayHardwareScale], 1);
    }
    // A HardwareScale of 3 becomes 2 in a window and 1 in full screen; 0 becomes 1 in both.
    int32_t most = startupState.fullScreen ? 1 : 2;
    return scale < 1 ? 1 : scale > most ? most : scale;
}

// SDL 1.2 on X11 now and then cannot open a display that is there (about
// one start in ten to twenty under Xvfb, "Couldn't open X11 display"); the
// second try finds it. A failed start leaves nothing of SDL's video started.
bool displayStart() { return videoDriver->start() || videoDriver->start(); }

bool openDisplay() {
    busySignalSetBlends(0, 0);
    if (!renderGlobals.started) renderStartup();
    uint32_t flags = startupState.fullScreen ? SDL_FULLSCREEN : 0;
    // Must run before the flags below are chosen, because displayReadSettings sets the
    // hardwareScreen they depend on.
    int32_t scale = backBufferPrepare(displayReadSettings());
    flags |= display.hardwareScreen ? SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_DOUBLEBUF : SDL_ASYNCBLIT;
    if (!windowFits(scale)) return false;
    display.videoSurface =
        videoDriver->setMode(startupState.screenX * scale, startupState.screenY * scale, flags);
    display.windowScale = scale;
    // Without a window the buffer and the scale go back to their unopened state, so the two always
    // agree.
    if (!display.videoSurface) {
        backBufferFree();
        display.windowScale = 1;
        return false;
    }
    videoDriver->showCursor(false);
    return true;
}

void displaySetScreenTarget() {
    SDL_Surface* surface = display.videoSurface;
    TargetView& t = renderGlobals.screenTarget;
    if (!surface || (display.windowScale == 2 && !display.backBuffer)) {
        t = TargetView{nullptr, 0, 0, 0};
        return;
    }
    int32_t scale = display.windowScale;
    // Clipped to whole game pixels the surface can hold: at scale 2 a surface 1279 wide allows
    // 639.
    t.width = minInt(startupState.screenX, surface->w / scale);
    t.height = minInt(startupState.screenY, surface->h / scale);
    if (scale == 2) {
        // The buffer keeps the size it was made with, so a later change of screenX or screenY must
        // not widen the target past it.
        t.width = minInt(t.width, display.backBufferWidth);
        t.height = minInt(t.height, display.backBufferHeight);
        t.pixels = display.backBuffer;
        t.pitch = ptrdiff_t(display.backBufferWidth) * 4;
    } else {
        // Read while the surface is locked, since SDL guarantees the pixel pointer only then;
        // callers lock first.
        t.pixels = static_cast<uint32_t*>(surface->pixels);
        t.pitch = surface->pitch;
    }
}

void presentDoublePixels() {
    SDL_Surface* surface = display.videoSurface;
    if (display.windowScale != 2 || !display.backBuffer || !surface || !surface->pixels) return;
    int32_t width = minInt(display.backBufferWidth, surface->w / 2);
    int32_t height = minInt(display.backBufferHeight, surface->h / 2);
    // The pitch is in bytes and may exceed the visible row, so window rows are stepped by it and
    // not by the width.
    ptrdiff_t pitch = surface->pitch;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* from = display.backBuffer + size_t(y) * size_t(display.backBufferWidth);
        // Game row y fills window rows 2y and 2y + 1: the pixel at column 3, row 5 lands on
        // columns 6 and 7 of rows 10 and 11.
        auto* top = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(2) * y * pitch);
        auto* bottom = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(top) + pitch);
        for (int32_t x = 0; x < width; x++) {
            uint32_t c = from[x];
            top[2 * x] = top[2 * x + 1] = c;
            bottom[2 * x] = bottom[2 * x + 1] = c;
        }
    }
}

void surfaceLock() {
    if (display.videoSurface) videoDriver->lockSurface(display.videoSurface);
}

void surfaceUnlock() {
    if (display.videoSurface) videoDriver->unlockSurface(display.videoSurface);
}

namespace {

// The error console goes over every console the game made, the notice of
// new warnings over them all.
void drawConsolesErrorOnTop() {
    drawConsolesUnder(gameLoop.errorConsole);
    errorNoticeDraw();
}

}  // namespace

void presentFrame() { presentFrameDrawing(gameRender, drawConsolesErrorOnTop); }

void presentFrameDrawing(void (*scene)(), void (*overlay)()) {
    // Held from before the lock until after the flip, so a redraw requested by the scene cannot
    // flip a half-drawn frame.
    busySignalHold(true);
    surfaceLock();
    displaySetScreenTarget();
    if (renderGlobals.started) {
        renderStateReset();
        renderSetTarget(nullptr);
        renderSetTestTarget(nullptr);
    }
    scene();
    overlay();
    // Writes to the surface's pixels, so it belongs inside the lock; the flip needs the surface
    // unlocked.
    presentDoublePixels();
    surfaceUnlock();
    if (display.videoSurface) videoDriver->flip(display.videoSurface);
    busySignalHold(false);
}

void displaySetCaption(const char* text) { videoDriver->setCaption(text ? text : ""); }
