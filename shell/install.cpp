#include "shell/install.h"

#include <SDL.h>

#include "objects/game_object.h"
#include "objects/hooks.h"
#include "objects/objects_install.h"
#include "render/render_install.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/game_loop.h"
#include "shell/http_post.h"
#include "shell/input.h"
#include "shell/shell_builtins.h"
#include "shell/sound.h"

namespace {

void mouseRead(int32_t* x, int32_t* y) {
    *x = input.mouseX;
    *y = input.mouseY;
}

// The system pointer goes to the point in window pixels, within what SDL
// can address.
uint16_t warpCoordinate(int32_t gamePixels) {
    int64_t v = int64_t(gamePixels) * (display.windowScale > 0 ? display.windowScale : 1);
    return uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

void mouseMove(int32_t x, int32_t y) {
    input.mouseX = x;
    input.mouseY = y;
    if (display.videoSurface) SDL_WarpMouse(warpCoordinate(x), warpCoordinate(y));
}

// What the game objects reach of the shell: command sets, the mouse, and the
// game's render branch run by presentation.
void objectsHooksFill() {
    objectsHooks.takeCommandEvents = takeCommandEvents;
    objectsHooks.commandSetNames = commandSetNames;
    objectsHooks.commandSetAxis = commandSetAxis;
    objectsHooks.mousePosition = mouseRead;
    objectsHooks.setMousePosition = mouseMove;
    displayHooks.renderGame = gameRender;
}

}  // namespace

void shellInstall() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    renderInstall();
    objectsInstall();
    gameLoopInstall();
    soundInstall();
    shellBuiltinsInstall();
    httpPostInstall();
    objectsHooksFill();
}
