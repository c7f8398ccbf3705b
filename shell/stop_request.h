#pragma once
// How the user ends a program whose script hangs. SIGINT or SIGTERM asks the
// running script to stop; the frame loop then ends as after "sys:shutdown",
// and a second signal ends the program at once. In the window program a
// watchdog thread, once a frame has run for more than stopWatchdogMs, has the
// script look at the window's pending events, so closing the window ends it
// the same way.
#include <cstdint>

inline constexpr int32_t stopWatchdogMs = 3000;

// Replaces SDL's own handlers (which only queue a quit event that a hung
// frame never reads); call after SDL_Init.
void stopSignalsInstall();
// The watchdog, for a program with a window; closeRequested pumps the
// window's events and answers whether it was asked to close.
void stopWatchdogStart(bool (*closeRequested)());
void stopWatchdogEnd();
// The start of each frame (and of the boot), which the watchdog times.
void stopFrameBegin();
// True once a stop was asked for; the line naming where the script was is
// printed then, and scripts may run again for the game's shutdown.
bool stopRequestTake();
