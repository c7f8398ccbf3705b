#include "shell/frame_clock.h"

#include <ctime>

#include "script/hooks.h"

FrameClock frameClock;

static int64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t shellTicks() {
    if (!frameClock.started) frameClockStart();
    return uint32_t((monotonicNanoseconds() - frameClock.originNanoseconds) / 1000000);
}

void frameClockStart() {
    frameClock.originNanoseconds = monotonicNanoseconds();
    frameClock.started = true;
    frameClock.lastFrameTick = frameClock.frameStartTick = 0;
}

void frameTick(int32_t fixedFrameTime) {
    uint32_t now = shellTicks();
    int32_t elapsed = int32_t(now - frameClock.lastFrameTick);
    frameClock.lastFrameTick = frameClock.frameStartTick = now;
    frameClock.frameCounter++;
    frameClock.frameMilliseconds = elapsed;
    int32_t duration = fixedFrameTime != 0 ? fixedFrameTime : elapsed;
    frameClock.frameSeconds = float(duration) * 0.001f;
    scriptFrameClock.frameDuration = duration;
}
