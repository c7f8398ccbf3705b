#include "shell/player_handoff.h"

#include "objects/hooks.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/video/video_driver.h"

namespace {

// The set's own event list goes to the player as it stands: no copy.
bool playerTakeEvents(int32_t set, SharedArray<CommandEvent>* events, SharedArray<Atom>* names) {
    if (set < 0 || set >= commandSets.count) return false;
    SharedArray<CommandEvent> taken = takeCommandEvents(set);
    arrayShareAssign(*events, taken);
    arrayRelease(taken);
    SharedArray<Atom> shared = commandSetNames(set);
    arrayShareAssign(*names, shared);
    arrayRelease(shared);
    return true;
}

bool playerAxis(int32_t set, Vector4* axis) {
    if (set < 0 || set >= commandSets.count) return false;
    *axis = commandSetAxis(set);
    return true;
}

void playerMouse(int32_t* x, int32_t* y) {
    *x = input.mouseX;
    *y = input.mouseY;
}

// The system pointer goes to the window pixel of the game pixel, kept to
// what SDL's coordinates hold: SDL reads a warp's position as signed 16 bits.
uint16_t windowCoordinate(int32_t v) {
    int64_t w = int64_t(v) * (display.windowScale > 0 ? display.windowScale : 1);
    return uint16_t(w < 0 ? 0 : w > 32767 ? 32767 : w);
}

void playerSetMouse(int32_t x, int32_t y) {
    input.mouseX = x;
    input.mouseY = y;
    if (display.videoSurface) videoDriver->warpMouse(windowCoordinate(x), windowCoordinate(y));
}

float layerFrameSeconds() { return frameClock.frameSeconds; }

void layerScreenSize(int32_t* width, int32_t* height) {
    *width = startupState.screenX;
    *height = startupState.screenY;
}

}  // namespace

void playerHandoffInstall() {
    objectsHooks.takeCommandEvents = playerTakeEvents;
    objectsHooks.commandSetAxis = playerAxis;
    objectsHooks.mousePosition = playerMouse;
    objectsHooks.setMousePosition = playerSetMouse;
    objectsHooks.frameSeconds = layerFrameSeconds;
    objectsHooks.screenSize = layerScreenSize;
}
