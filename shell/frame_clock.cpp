/*
 * Turns a tick source into per-frame times. frameTick reads the timer, sleeps through that same
 * timer when a frame was short, and leaves its results in frameClock and scriptFrameClock. Ticks
 * and sleeps are swapped as a pair, real or stepped, so they stay on one time line.
 * frameClockStart samples the timer in use, so a replacement timer goes in before it.
 */
#include "shell/frame_clock.h"

#include <cstring>
#include <ctime>

#include "core/int_math.h"
#include "script/hooks.h"
#include "shell/startup.h"

namespace {

int64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t realTicks() {
    // A read before frameClockStart sets the origin itself, so early ticks count from zero;
    // frameClockStart then moves the origin.
    if (!frameClock.started) {
        frameClock.originNanoseconds = monotonicNanoseconds();
        frameClock.started = true;
    }
    return uint32_t((monotonicNanoseconds() - frameClock.originNanoseconds) / 1000000);
}

void realDelay(uint32_t millis) {
    timespec pause{time_t(millis / 1000), long(millis % 1000) * 1000000};
    // nanosleep writes the unslept remainder back into pause, so an interrupted sleep goes on for
    // just what is left.
    while (nanosleep(&pause, &pause) != 0) {
    }
}

constexpr FrameClockTimer realTimer = {.ticks = realTicks, .delay = realDelay};

uint32_t steppedNow = 0;
uint32_t steppedTicks() { return steppedNow; }
void steppedDelay(uint32_t millis) { steppedNow += millis; }

// Refreshed when the frame count is a multiple of 32. Frames faster than the
// tick keep the previous figure rather than dividing by zero.
void fpsRefresh(uint32_t now) {
    if ((frameClock.frameCounter & 31) != 0) return;
    uint32_t interval = now - frameClock.fpsTick;
    if (interval != 0) {
        // 32 frames in 640 ms give 32000 / 640 = 50.
        frameClock.framesPerSecond = 32000.0 / double(interval);
        frameClock.framesPerSecondFloat = float(frameClock.framesPerSecond);
    }
    frameClock.fpsTick = now;
}

}  // namespace

FrameClock frameClock = {.timer = realTimer};
const FrameClockTimer frameClockSteppedTimer = {.ticks = steppedTicks, .delay = steppedDelay};

void frameClockStepTimer(uint32_t millis) { steppedNow += millis; }

uint32_t shellTicks() { return frameClock.timer.ticks(); }

void frameClockStart() {
    if (frameClock.timer.ticks == realTicks) {
        frameClock.originNanoseconds = monotonicNanoseconds();
        frameClock.started = true;
    }
    uint32_t now = shellTicks();
    frameClock.lastFrameTick = frameClock.frameStartTick = now;
    frameClock.frameCounter = 0;
    frameClock.fpsTick = 0;
    frameClock.framesPerSecond = 0.0;
    frameClock.framesPerSecondFloat = 0.0f;
    frameClock.frameMilliseconds = 0;
    frameClock.frameSeconds = 0.0f;
}

void frameTick() {
    uint32_t now = shellTicks();
    // Unsigned subtraction stays right when the ticks wrap: from 4294967290 to 5 is 11 ms.
    int32_t elapsed = int32_t(now - frameClock.lastFrameTick);
    frameClock.lastFrameTick = frameClock.frameStartTick = now;
    fpsRefresh(now);
    if (elapsed < frameClock.minFrameMilliseconds) {
        frameClock.timer.delay(uint32_t(frameClock.minFrameMilliseconds - elapsed));
        uint32_t after = shellTicks();
        // With a 16 ms minimum, a 5 ms frame asks for 11. The time really slept is added, so an
        // overlong sleep shows in the frame time.
        elapsed = intAdd(elapsed, int32_t(after - frameClock.lastFrameTick));
        frameClock.lastFrameTick = after;
    }
    frameClock.frameCounter = intAdd(frameClock.frameCounter, 1);
    frameClock.frameMilliseconds = elapsed;
    int32_t fixed = startupState.fixedFrameTime;
    frameClock.frameSeconds = float(fixed != 0 ? fixed : elapsed) * 0.001f;
    scriptFrameClock.frameDuration = elapsed;
}

// The division truncates: 60 gives 16 ms, and anything above 1000 gives 0, which means no limit.
void frameSetFpsLock(int32_t fps) { frameClock.minFrameMilliseconds = fps == 0 ? 0 : 1000 / fps; }

void frameClockSetTimer(const FrameClockTimer* timer) { frameClock.timer = timer ? *timer : realTimer; }
