// The frame clock on a timer the test moves by hand: frames by count.
#include <gtest/gtest.h>

#include <vector>

#include "shell/frame_clock.h"
#include "shell/shell_builtins.h"
#include "shell/startup.h"
#include "tests/script/builtins_test_support.h"

namespace {

using namespace builtinsTest;

uint32_t fakeNow = 0;
uint32_t fakeOvershoot = 0;  // what each sleep takes beyond what was asked
std::vector<uint32_t> sleeps;

uint32_t fakeTicks() { return fakeNow; }
void fakeDelay(uint32_t millis) {
    sleeps.push_back(millis);
    fakeNow += millis + fakeOvershoot;
}

struct FrameClockTest : ::testing::Test {
    int32_t savedFixed = startupState.fixedFrameTime;
    void SetUp() override {
        static const FrameClockTimer timer = {fakeTicks, fakeDelay};
        valueSystemInit();
        fakeNow = 0;
        fakeOvershoot = 0;
        sleeps.clear();
        frameClockSetTimer(&timer);
        frameClockStart();
        frameSetFpsLock(0);
        startupState.fixedFrameTime = 0;
    }
    void TearDown() override {
        frameClockSetTimer(nullptr);
        frameSetFpsLock(0);
        startupState.fixedFrameTime = savedFixed;
    }
    // n frames of the given length each.
    void frames(int n, uint32_t millis) {
        for (int i = 0; i < n; i++) {
            fakeNow += millis;
            frameTick();
        }
    }
    float builtinFloat(const char* name) { return *valueFloatCell(builtinCall(frameClockBuiltin(name), {})); }
    int32_t builtinInt(const char* name) { return *valueIntegerCell(builtinCall(frameClockBuiltin(name), {})); }
};

TEST_F(FrameClockTest, FramesPerSecondEvery32ndFrame) {
    frames(1, 10);  // the first figure covers the time since the clock started
    EXPECT_DOUBLE_EQ(frameClock.framesPerSecond, 3200.0);
    frames(31, 10);
    EXPECT_DOUBLE_EQ(frameClock.framesPerSecond, 3200.0);
    frames(1, 10);  // frame 33: 32 frames of 10 ms
    EXPECT_DOUBLE_EQ(frameClock.framesPerSecond, 100.0);
    EXPECT_FLOAT_EQ(builtinFloat("frameFPS"), 100.0f);
    // 32 frames within one tick keep the last figure: no division by zero.
    frames(32, 0);
    frames(1, 0);
    EXPECT_DOUBLE_EQ(frameClock.framesPerSecond, 100.0);
    EXPECT_EQ(frameClock.frameCounter, 66);
}

TEST_F(FrameClockTest, FastFramesFromTheStartReadZero) {
    frames(40, 0);
    EXPECT_DOUBLE_EQ(frameClock.framesPerSecond, 0.0);
    EXPECT_FLOAT_EQ(builtinFloat("frameFPS"), 0.0f);
}

TEST_F(FrameClockTest, FixedFrameTimeReplacesOnlyTheSeconds) {
    startupState.fixedFrameTime = 20;
    frames(1, 50);
    EXPECT_FLOAT_EQ(builtinFloat("frameTime"), 0.02f);
    EXPECT_EQ(builtinInt("frameTimeMS"), 50);
    EXPECT_EQ(scriptFrameClock.frameDuration, 50);  // timed calls wait real time
    startupState.fixedFrameTime = 0;
    frames(1, 50);
    EXPECT_FLOAT_EQ(builtinFloat("frameTime"), 0.05f);
    EXPECT_EQ(scriptFrameClock.frameDuration, 50);
}

TEST_F(FrameClockTest, FrameRateLock) {
    struct Case {
        int32_t fps;
        uint32_t frame, overshoot;
        int32_t minimum;
        std::vector<uint32_t> sleeps;
        int32_t reported;
    } cases[] = {
        {30, 10, 0, 33, {23}, 33},
        {30, 10, 4, 33, {23}, 37},  // an overshooting sleep counts in its frame
        {30, 40, 0, 33, {}, 40},
        {0, 1, 0, 0, {}, 1},
        {-5, 1, 0, -200, {}, 1},
        {2000, 0, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        sleeps.clear();
        fakeOvershoot = c.overshoot;
        builtinCall(frameClockBuiltin("frameFPSLock"), {tempInt(c.fps)});
        EXPECT_EQ(frameClock.minFrameMilliseconds, c.minimum) << c.fps;
        uint32_t start = fakeNow + c.frame;
        frames(1, c.frame);
        EXPECT_EQ(sleeps, c.sleeps) << c.fps;
        EXPECT_EQ(builtinInt("frameTimeMS"), c.reported) << c.fps;
        EXPECT_EQ(frameClock.frameStartTick, start) << c.fps;  // before the sleep
    }
}

TEST_F(FrameClockTest, FrameMSHoldsWhileTimeMSMoves) {
    frames(1, 25);
    int32_t first = builtinInt("frameMS");
    fakeNow += 7;
    EXPECT_EQ(builtinInt("frameMS"), first);
    EXPECT_EQ(builtinInt("timeMS"), first + 7);
}

TEST_F(FrameClockTest, FrameCountCountsTickedFrames) {
    struct Case {
        int frames;
        int32_t counted;  // the running total after them
    } cases[] = {{0, 0}, {1, 1}, {31, 32}, {1, 33}, {100, 133}};
    for (const Case& c : cases) {
        frames(c.frames, 5);
        EXPECT_EQ(builtinInt("frameCount"), c.counted) << c.frames;
    }
    frameClockStart();  // a new run counts from zero again
    EXPECT_EQ(builtinInt("frameCount"), 0);
}

}  // namespace
