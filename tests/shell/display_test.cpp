// The window on SDL's dummy video driver, and under Xvfb with the real X11
// driver: a frame drawn into the screen target, presented, read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "objects/text_console.h"
#include "render/render_state.h"
#include "render/font.h"
#include "shell/display.h"
#include "shell/shell_builtins.h"
#include "shell/video/video_driver.h"
#include "shell_test_support.h"
#include "xvfb_support.h"

namespace {

using namespace shelltest;
using namespace xvfbtest;

uint32_t patternAt(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 4) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x + y) * 3 & 0xFF);
}

TargetView rendererTarget;  // where the renderer drew when the game's branch ran

// The game's render branch: the pattern over the whole screen target.
void drawPattern() {
    rendererTarget = renderState.spanContext.currentTarget;
    const TargetView& t = renderGlobals.screenTarget;
    for (int32_t y = 0; y < t.height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(t.pixels) + y * t.pitch);
        for (int32_t x = 0; x < t.width; x++) row[x] = patternAt(x, y);
    }
}

int consolesDrawn = 0;
void countConsoles() { consolesDrawn++; }

// The window pixel at (x, y), without its alpha byte.
uint32_t surfacePixel(int32_t x, int32_t y) {
    SDL_Surface* s = display.videoSurface;
    const auto* row = reinterpret_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// Opens the window at the scale, draws the pattern and presents it; the
// number of window pixels that differ from the doubled pattern.
int presentAndCompare(int32_t scale) {
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScale = " + std::to_string(scale) + "\nEND\n");
    if (!openDisplay()) return -1;
    presentFrameDrawing(drawPattern, countConsoles);
    int wrong = 0;
    SDL_LockSurface(display.videoSurface);
    for (int32_t y = 0; y < display.videoSurface->h; y++)
        for (int32_t x = 0; x < display.videoSurface->w; x++)
            if (surfacePixel(x, y) != (patternAt(x / scale, y / scale) & 0xFFFFFF)) wrong++;
    SDL_UnlockSurface(display.videoSurface);
    return wrong;
}

TEST(Display, WindowAtScaleOneAndTwo) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    for (int32_t scale : {1, 2}) {
        ScreenSize size(64, 48);
        consolesDrawn = 0;
        EXPECT_EQ(presentAndCompare(scale), 0) << scale;
        SDL_Surface* s = display.videoSurface;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 64 * scale);
        EXPECT_EQ(s->h, 48 * scale);
        EXPECT_EQ(s->format->BitsPerPixel, 32);
        EXPECT_EQ(s->format->Rmask, 0xFF0000u);
        EXPECT_EQ(s->format->Gmask, 0xFF00u);
        EXPECT_EQ(s->format->Bmask, 0xFFu);
        EXPECT_EQ(display.windowScale, scale);
        EXPECT_EQ(display.backBuffer != nullptr, scale == 2);
        // The game sees its own size at either scale.
        EXPECT_EQ(renderGlobals.screenTarget.width, 64);
        EXPECT_EQ(renderGlobals.screenTarget.height, 48);
        EXPECT_EQ(renderGlobals.screenTarget.pitch, scale == 2 ? 64 * 4 : s->pitch);
        EXPECT_EQ(consolesDrawn, 1);
        // The renderer drew into the window, or into the back buffer at scale 2.
        EXPECT_EQ(rendererTarget.pixels, scale == 2 ? display.backBuffer : s->pixels);
        EXPECT_EQ(rendererTarget.width, 64);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    }
}

TEST(Display, FullScreenAtScaleOne) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    ScreenSize size(32, 24, true);
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n");
    ASSERT_TRUE(openDisplay());
    EXPECT_EQ(display.windowScale, 1);
    EXPECT_EQ(display.backBuffer, nullptr);
    EXPECT_NE(display.videoSurface->flags & SDL_FULLSCREEN, 0u);
    EXPECT_EQ(display.videoSurface->w, 32);
}

// The video driver's start is tried a second time where the first fails,
// and no more: a driver whose start fails the given number of times.
int startFailuresLeft, startCalls;
bool startFailingAtFirst() {
    startCalls++;
    return startFailuresLeft-- <= 0;
}

TEST(Display, StartTriesTheDriverOnceMore) {
    struct Case {
        int failures;
        bool started;
        int calls;
    } cases[] = {{0, true, 1}, {1, true, 2}, {2, false, 2}, {100, false, 2}};
    const VideoDriver* real = videoDriver;
    VideoDriver failing = *real;
    failing.start = startFailingAtFirst;
    videoDriver = &failing;
    for (const Case& c : cases) {
        startFailuresLeft = c.failures;
        startCalls = 0;
        EXPECT_EQ(displayStart(), c.started) << c.failures;
        EXPECT_EQ(startCalls, c.calls) << c.failures;
    }
    videoDriver = real;
}

TEST(Display, NoWindowForAnEmptyScreen) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    ScreenSize size(0, 24);
    EXPECT_FALSE(openDisplay());
}

TEST(Display, TargetNeverLargerThanTheSurface) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    ScreenSize size(40, 30);
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n");
    ASSERT_TRUE(openDisplay());
    // As if the driver had given a smaller surface than asked for.
    startupState.screenX = 50;
    startupState.screenY = 100;
    displaySetScreenTarget();
    EXPECT_EQ(renderGlobals.screenTarget.width, 40);
    EXPECT_EQ(renderGlobals.screenTarget.height, 30);
    presentDoublePixels();  // stays inside the 80 x 60 surface
}

// Without a game object a frame shows the visible consoles, drawn into the
// back buffer and doubled like the scene.
TEST(Display, ConsolesAreDrawnOverTheFrame) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    ScreenSize size(64, 48);
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n");
    ASSERT_TRUE(openDisplay());
    systemFontCreate();
    TextConsole* console = createConsole(atomIntern("shown"), 4, 2);
    ASSERT_NE(console, nullptr);
    consolePrint(console, "XX", 2);
    console->visible = 1;
    SDL_FillRect(display.videoSurface, nullptr, 0);
    presentFrame();
    console->visible = 0;
    int lit = 0, unpaired = 0;
    for (int32_t y = 0; y < 96; y++)
        for (int32_t x = 0; x < 128; x++) {
            if (surfacePixel(x, y)) lit++;
            if (surfacePixel(x, y) != surfacePixel(x & ~1, y & ~1)) unpaired++;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(unpaired, 0);
}

TEST(Display, TitleBuiltinSetsTheCaption) {
    ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
    ASSERT_NE(displayBuiltin("sys:title"), nullptr);
    displaySetCaption(startupCaption);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "tolmi beta 1.5");
    EXPECT_STREQ(icon, "tolmi beta 1.5");
}

// ---- a real window under Xvfb ----

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixels of an xwd screenshot of the root window that differ from the
// doubled pattern in the top-left w x h; -1 for no screenshot, -2 for one
// too short or of another pixel size.
int screenshotDifferences(const std::string& shot, int32_t w, int32_t h, int32_t scale) {
    if (shot.size() < 100) return -1;
    int wrong = 0;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int64_t c = xwdPixel(shot, x, y);
            if (c < 0) return -2;
            if (uint32_t(c) != (patternAt(x / scale, y / scale) & 0xFFFFFF)) wrong++;
        }
    return wrong;
}

// The child's part, in a fresh run of this test program (so no SDL, thread
// or signal state of the tests before it is inherited): the window at scale
// 2 on the X11 driver, presented, then a screenshot. Its exit status says
// how far it got.
constexpr const char* kChildVariable = "TOLMI_X11_CHILD_SHOT";

[[noreturn]] void x11Child(const char* shotPath) {
    if (!displayStart()) {
        fprintf(stderr, "SDL on %s: %s\n", getenv("DISPLAY"), SDL_GetError());
        _exit(3);
    }
    ScreenSize size(64, 48);
    if (presentAndCompare(2) != 0) _exit(4);
    bool taken = screenshot(getenv("DISPLAY"), shotPath);
    SDL_Quit();
    _exit(taken ? 0 : 5);
}

// How a run of the child on the display ended: its exit status, or -1 with
// the reason it has none.
int runOnX11(const std::string& displayName, const std::string& shotPath, std::string& why) {
    pid_t pid = -1;
    for (int tries = 0; tries < 20 && (pid = fork()) < 0 && errno == EAGAIN; tries++) usleep(50000);
    if (pid < 0) {
        why = std::string("fork: ") + strerror(errno);
        return -1;
    }
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("SDL_VIDEO_WINDOW_POS", "0,0", 1);
        setenv(kChildVariable, shotPath.c_str(), 1);
        int devNull = open("/dev/null", O_WRONLY);  // the child's own test report
        if (devNull >= 0) dup2(devNull, 1);
        execl("/proc/self/exe", "tests_shell", "--gtest_filter=Display.RealWindowUnderXvfbMatchesTheFrame", nullptr);
        _exit(126);
    }
    int status = 0;
    pid_t waited = -1;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid) {
        why = std::string("waitpid: ") + strerror(errno);
        return -1;
    }
    if (WIFSIGNALED(status)) {
        why = std::string("the child was ended by signal ") + std::to_string(WTERMSIG(status));
        return -1;
    }
    why = "the child exited with " + std::to_string(WEXITSTATUS(status));
    return WEXITSTATUS(status);
}

TEST(Display, RealWindowUnderXvfbMatchesTheFrame) {
    if (const char* shotPath = getenv(kChildVariable)) x11Child(shotPath);
    XVFB_TOOLS_OR_SKIP();
    std::string shot = (std::filesystem::temp_directory_path() / ("tolmi_shot_" + std::to_string(getpid()))).string();
    // Servers started at once elsewhere on the machine may take the same
    // display number: a server that cannot be reached, or a client that a
    // lost connection ended by a signal, is started again.
    int result = 3;
    std::string why;
    for (int attempt = 0; attempt < 5 && (result == 3 || result == -1); attempt++) {
        VirtualScreen screen("1024x768x24");
        ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
        result = runOnX11(screen.display, shot, why);
    }
    ASSERT_EQ(result, 0) << why;
    EXPECT_EQ(screenshotDifferences(readAll(shot), 128, 96, 2), 0);
    std::filesystem::remove(shot);
}

}  // namespace
