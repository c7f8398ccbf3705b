/*
 * Keeps the hook table the game objects call through, filled from the start with functions that
 * report nothing, so callers need no null check before the shell installs its own.
 */
#include "objects/hooks.h"

namespace {

bool noCommandEvents(int32_t, SharedArray<CommandEvent>*, SharedArray<Atom>*) { return false; }
bool noCommandSetAxis(int32_t, Vector4*) { return false; }
void mouseAtOrigin(int32_t* x, int32_t* y) { *x = *y = 0; }
void mouseStays(int32_t, int32_t) {}
float noFrameTime() { return 0.0f; }
void noScreen(int32_t* width, int32_t* height) { *width = *height = 0; }

constexpr ObjectsHooks defaultHooks = {
    .takeCommandEvents = noCommandEvents,
    .commandSetAxis = noCommandSetAxis,
    .mousePosition = mouseAtOrigin,
    .setMousePosition = mouseStays,
    .frameSeconds = noFrameTime,
    .screenSize = noScreen,
};

}  // namespace

ObjectsHooks objectsHooks = defaultHooks;

// Drops whatever the shell installed.
void objectsHooksReset() { objectsHooks = defaultHooks; }
