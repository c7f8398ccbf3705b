#pragma once
// The frame clock: whole milliseconds since the clock started, measured once
// per frame; the timed calls count down by the frame's duration.
#include <cstdint>

struct FrameClock {
    uint32_t lastFrameTick;      // tick of the previous frame
    uint32_t frameStartTick;     // tick at the start of the current frame
    int32_t frameCounter;        // frames counted so far
    int32_t frameMilliseconds;   // measured length of the current frame
    float frameSeconds;          // the frame time handed to scripts
    int64_t originNanoseconds;   // the monotonic clock at the start
    bool started;
};

extern FrameClock frameClock;

// Milliseconds since frameClockStart (monotonic).
uint32_t shellTicks();
// Starts the clock; the first frame's time covers the whole start-up.
void frameClockStart();
// Measures the frame. The duration handed to the script engine is the fixed
// frame time when one is set, else the measured one.
void frameTick(int32_t fixedFrameTime);
