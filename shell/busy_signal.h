#pragma once
// The loading indicator: while a long load keeps the frame loop from
// running, bars slide down the window so it does not look frozen. The
// loading code calls busySignalRedraw often; it draws at most every 40 ms
// (100 ms after a presented frame), and never before the window opens, on a
// hardware screen or while a frame is presented. The caller's render state
// (targets, brush, colour, viewport, origin) is the same afterwards.
#include <cstdint>

#include "core/atoms.h"

struct BusySignal {
    Atom blendA = 0, blendB = 0;  // blend keywords of the two draws; 0 is "xor"
    int32_t phase = 0;            // top of the first bar
    uint32_t lastTick = 0;        // of the last redraw or the last presented frame's start
    uint8_t firstWait = 0;        // the next redraw waits 100 ms
    uint8_t suppressed = 0;       // a frame is being presented
    int32_t redraws = 0;          // redraws done, for tests
};

extern BusySignal busySignalState;

// What busySignalRedraw and busySignalSetBlends of the loading code run
// (data/hooks.h); the weight paces nothing: any call may redraw.
void busySignalRun(int32_t weight);
void busySignalBlends(int32_t a, int32_t b);
void busySignalSetColors(uint32_t a, uint32_t b);
// Bar height and gap at least 1, a step of 0 counts as 1.
void busySignalConfigure(int32_t bar, int32_t gap, int32_t step);
// Presentation holds the indicator off, then restarts its wait at the
// frame's start.
void busySignalHold(bool hold);

// The hooks of the loading code.
void busySignalInstall();
