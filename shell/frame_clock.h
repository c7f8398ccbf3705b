#pragma once
// The frame clock: whole milliseconds since the clock started, measured once
// per frame, an optional frame-rate lock that sleeps off the rest of a short
// frame, and a frames-per-second figure refreshed every 32 frames. Scripts
// read it through the time built-ins; the timed calls count down by the
// measured length of the frame.
#include <cstdint>

// Where the clock's ticks and sleeps come from; tests put their own here.
struct FrameClockTimer {
    uint32_t (*ticks)();            // milliseconds since the clock started
    void (*delay)(uint32_t millis);  // sleeps that long
};

struct FrameClock {
    uint32_t lastFrameTick = 0;        // tick of the previous frame, after its sleep
    uint32_t frameStartTick = 0;       // tick at the start of the current frame
    int32_t frameCounter = 0;          // frames counted so far
    uint32_t fpsTick = 0;              // tick at the last frames-per-second refresh
    double framesPerSecond = 0;        // 32000 / the milliseconds of the last 32 frames
    float framesPerSecondFloat = 0;    // the same, as scripts get it
    int32_t minFrameMilliseconds = 0;  // the shortest frame allowed; 0 = no limit
    int32_t frameMilliseconds = 0;     // measured length of the current frame, sleep included
    float frameSeconds = 0;            // the frame time handed to scripts and layers
    int64_t originNanoseconds = 0;     // the monotonic clock at the start
    bool started = false;
    FrameClockTimer timer = {};
};

extern FrameClock frameClock;

// Milliseconds since frameClockStart, from the clock's timer.
uint32_t shellTicks();
// Starts the clock: both frame ticks take the current tick, so the first
// frame's time covers the whole start-up. The frame count and the figures
// start again from zero.
void frameClockStart();
// Measures the frame, sleeps off what the frame-rate lock asks, refreshes the
// frames-per-second figure every 32nd frame and hands the frame times on:
// scripts and layers get the fixed frame time of the start-up settings when
// one is set, else the measured one; the timed calls always the measured one.
void frameTick();
// The frame-rate lock: the shortest frame becomes 1000 / fps milliseconds;
// 0 lifts the limit.
void frameSetFpsLock(int32_t fps);
// Puts a timer in place of the real one; null restores the real one.
void frameClockSetTimer(const FrameClockTimer* timer);
// A timer that reads no wall clock, for tests: it moves by
// frameClockStepTimer and by the frame-rate lock's sleeps.
extern const FrameClockTimer frameClockSteppedTimer;
void frameClockStepTimer(uint32_t millis);
