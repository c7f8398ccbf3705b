// The loading indicator on SDL's dummy video driver, with the frame clock's
// ticks set by the test: when it redraws, where its bars land, and that the
// caller's drawing state survives it.
#include <gtest/gtest.h>

#include <vector>

#include "data/hooks.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "shell/busy_signal.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/install.h"
#include "shell_test_support.h"

namespace {

using namespace shelltest;

uint32_t fakeNow = 0;
uint32_t fakeTicks() { return fakeNow; }

struct BusyWindow : ::testing::Test {
    ScreenSize size{40, 660};
    FrameClockTimer savedTimer = frameClock.timer;
    void SetUp() override {
        ASSERT_TRUE(sdlVideoUp());
        shellInstall();
        mainFromText("");
        ASSERT_TRUE(openDisplay());
        frameClock.timer.ticks = fakeTicks;
        fakeNow = 0;
        busySignalState = BusySignal{0, 0, 0, 0, 1, 0, 0};
        busySignalConfigure(10, 20, 1);
        busySignalSetColors(0xFFFFFFFF, 0xFFFFFFFF);
        busySignalBlends(0, 0);
    }
    void TearDown() override {
        frameClock.timer = savedTimer;
        busySignalConfigure(10, 20, 1);
        busySignalSetColors(0xFFFFFFFF, 0xFFFFFFFF);
    }
    // The window's pixels, alpha byte dropped.
    static std::vector<uint32_t> window() {
        SDL_Surface* s = display.videoSurface;
        std::vector<uint32_t> out;
        SDL_LockSurface(s);
        for (int32_t y = 0; y < s->h; y++) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int32_t x = 0; x < s->w; x++) out.push_back(row[x] & 0xFFFFFF);
        }
        SDL_UnlockSurface(s);
        return out;
    }
};

TEST_F(BusyWindow, RedrawsAtMostEvery40MsAnd100MsAfterAFrame) {
    frameClock.frameStartTick = 0;
    busySignalHold(true);
    busySignalRedraw(0);  // while a frame is presented: nothing
    busySignalHold(false);
    std::vector<uint32_t> at;
    for (fakeNow = 0; fakeNow <= 1000; fakeNow++) {
        int32_t before = busySignalState.redraws;
        busySignalRedraw(0);
        if (busySignalState.redraws != before) at.push_back(fakeNow);
    }
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 100u);
    EXPECT_EQ(at[1], 140u);
    EXPECT_EQ(at[2], 180u);
    EXPECT_EQ(at.size(), 23u);  // 100, 140, ... 980
}

TEST_F(BusyWindow, BarsLandOnThePhaseAndXorLeavesThePicture) {
    // First draw in white, second in black: the bars stay for counting.
    busySignalSetColors(0xFFFFFFFF, 0x00000000);
    fakeNow = 1000;
    busySignalRedraw(0);
    std::vector<uint32_t> pixels = window();
    int bars = 0;
    for (int32_t y = 0; y < 660; y++) {
        bool lit = pixels[size_t(y) * 40] == 0xFFFFFF;
        EXPECT_EQ(lit, y % 30 < 10) << y;
        if (lit && y % 30 == 0) bars++;
    }
    EXPECT_EQ(bars, 22);
    EXPECT_EQ(busySignalState.phase, 1);

    // Both draws in the same colour with "xor": the window as it was.
    busySignalSetColors(0xFFFFFFFF, 0xFFFFFFFF);
    fakeNow += 50;
    busySignalRedraw(0);
    EXPECT_EQ(window(), pixels);
    EXPECT_EQ(busySignalState.phase, 2);

    // A negative step runs the phase below 0 and back.
    busySignalConfigure(0, -5, 0);
    EXPECT_EQ(busySignal.busyBarHeight, 1);
    EXPECT_EQ(busySignal.busyBarGap, 1);
    EXPECT_EQ(busySignal.busyStep, 1);
    busySignalConfigure(10, 20, -1);
    busySignalState.phase = 0;
    fakeNow += 50;
    busySignalRedraw(0);
    EXPECT_EQ(busySignalState.phase, -1);
}

TEST_F(BusyWindow, TheCallersDrawingStateIsTheSameAfterwards) {
    Texture* target = textureCreate(8, 8, atomIntern("busy target"), nullptr);
    ASSERT_NE(target, nullptr);
    renderSetTarget(target);
    Brush* brush = brushCreate();
    brushSelect(brush);
    brushSetBlending(atomIntern("add"));
    renderSetColor(0xFF123456);
    viewportSet(1, 1, 5, 5);
    originSet(2, 3);
    fakeNow = 1000;
    busySignalRedraw(0);
    EXPECT_EQ(busySignalState.redraws, 1);
    EXPECT_EQ(renderGetTarget(), target);
    EXPECT_EQ(brushCurrent(), brush);
    EXPECT_EQ(renderGetColor(), 0xFF123456u);
    Rect v = viewportGet();
    EXPECT_EQ(v.x0, 1);
    EXPECT_EQ(v.x1, 5);
    int32_t ox = 0, oy = 0;
    originGet(&ox, &oy);
    EXPECT_EQ(ox, 2);
    EXPECT_EQ(oy, 3);
    EXPECT_EQ(target->bitmap.pixels[0], 0u);  // the bars went to the window only
    renderSetTarget(nullptr);
    brushFree(brush);
    textureFree(target);
}

TEST_F(BusyWindow, NoBarsOnAHardwareScreen) {
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScreen = 1\nEND\n");
    ASSERT_TRUE(openDisplay());
    fakeNow = 1000;
    busySignalRedraw(0);
    EXPECT_EQ(busySignalState.redraws, 0);
}

}  // namespace
