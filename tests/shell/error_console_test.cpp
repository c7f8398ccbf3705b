// The error console in the window: laid out to fit the game's screen, its
// lines wrapped there so a whole message can be read, shown over the game
// and over the game's own consoles by itself for compile errors, hidden and
// shown again by its key, which the game then no longer sees. Warnings put
// a notice at the bottom edge for three seconds instead.
#include "shell/error_console.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "objects/text_console.h"
#include "render/font.h"
#include "script/compiler_setup.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/input.h"
#include "shell/install.h"
#include "shell_test_support.h"

namespace {

#define TEST_MESSAGES(row) row(said, "tests", "{text}")

DIAG_TABLE(TestMsg, testMessages, TEST_MESSAGES)

using shelltest::ScreenSize;

constexpr int32_t keySpace = 32;
constexpr uint32_t sceneColour = 0x204060;  // what the "game" left on the screen
constexpr uint32_t textColour = 0xFFFFFF;   // colour entry 0's foreground

TEST(ErrorConsole, FitsTheScreenItIsDrawnOn) {
    struct Case {
        int32_t screenX, screenY;
        ErrorConsoleLayout expected;  // x, y, width, height, columns, rows, visible rows
    } cases[] = {
        {540, 660, {10, 10, 520, 640, 65, 65, 40}},  // the default screen
        {320, 240, {10, 10, 296, 208, 37, 65, 13}},
        {1280, 1024, {10, 10, 1256, 992, 157, 65, 62}},
        {800, 1200, {10, 10, 776, 1168, 97, 73, 73}},  // more rows than the log keeps elsewhere
        {64, 48, {0, 0, 64, 48, 8, 65, 3}},              // too small for a margin
        {0, -5, {0, 0, 8, 16, 1, 65, 1}},                // settings that give no screen
        {1 << 30, 1 << 30, {10, 10, 32744, 65504, 4093, 1024, 4094}},  // the grid stays within its limits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenX) + " x " + std::to_string(c.screenY));
        ErrorConsoleLayout got = errorConsoleLayout(c.screenX, c.screenY);
        const ErrorConsoleLayout& e = c.expected;
        EXPECT_EQ(std::vector<int32_t>({got.x, got.y, got.width, got.height, got.columns, got.rows, got.visibleRows}),
                  std::vector<int32_t>({e.x, e.y, e.width, e.height, e.columns, e.rows, e.visibleRows}));
        EXPECT_NE(createConsole(atomIntern("fitted"), got.columns, got.rows), nullptr);
    }
}

// The error console of a game of the screen size, on the dummy window, with
// the channel, the compile count and the console key as a fresh run has them.
struct ErrorConsoleWindow : ::testing::Test {
    ScreenSize size{320, 240};
    TextConsole* savedLogConsole = defaultLog.console;
    int32_t savedErrors = compilerState.errorsLogged;
    uint8_t keys[inputKeyCount] = {};
    TextConsole* console = nullptr;

    void SetUp() override {
        ASSERT_TRUE(shelltest::sdlVideoUp()) << SDL_GetError();
        shellInstall();
        ASSERT_TRUE(openDisplay());
        systemFontCreate();
        // Consoles live for the whole process: only this one may show.
        for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
        compilerState.errorsLogged = 0;
        diagReset();
        diagSetStderr(false);
        errorConsoleReset();
        errorConsoleCreate();
        console = gameLoop.errorConsole;
        ASSERT_NE(console, nullptr);
        inputSetKeyStates(keys);
    }
    void TearDown() override {
        inputSetKeyStates(nullptr);
        if (console) console->visible = 0;
        errorConsoleReset();
        diagReset();
        diagSetStderr(true);
        compilerState.errorsLogged = savedErrors;
        defaultLog.console = savedLogConsole;
    }

    // The window's pixels after a frame over a screen the game filled.
    std::vector<uint32_t> presented() {
        SDL_Surface* s = display.videoSurface;
        SDL_FillRect(s, nullptr, sceneColour);
        presentFrame();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < s->h; y++)
            for (int32_t x = 0; x < s->w; x++) pixels.push_back(pixelAt(x, y));
        return pixels;
    }
    uint32_t pixelAt(int32_t x, int32_t y) const {
        SDL_Surface* s = display.videoSurface;
        const auto* row = reinterpret_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    bool insideConsole(int32_t x, int32_t y) const {
        return x >= console->x && x < console->x + console->width && y >= console->y &&
               y < console->y + console->height;
    }
    std::string row(int32_t r) const {
        return std::string(reinterpret_cast<const char*>(console->chars) + size_t(r) * size_t(console->columns),
                           size_t(console->columns));
    }
};

TEST_F(ErrorConsoleWindow, AWholeMessageCanBeReadInASmallWindow) {
    const std::string message = "game.tme:133: warning: no branch or built-in named rendFil";
    diagWarning("game.tme", 133, TestMsg::said, "no branch or built-in named rendFil");
    errorConsoleFollow();
    ASSERT_TRUE(errorConsoleKeyPressed(errorConsoleKey));
    ASSERT_EQ(console->visible, 1);
    std::vector<uint32_t> frame = presented();
    // The message ends the log, in two rows of 37 columns broken at a blank.
    int32_t first = console->cursorRow - 2, last = console->cursorRow - 1;
    auto trimmed = [&](int32_t r) {
        std::string text = row(r);
        return text.erase(text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(trimmed(first) + " " + trimmed(last), message);
    EXPECT_EQ(console->cursorColumn, 0);
    // Every character of it is drawn inside the console, inside the window.
    ASSERT_LE(console->x + console->width, 320);
    ASSERT_LE(console->y + console->height, 240);
    for (int32_t r = first; r <= last; r++) {
        ASSERT_GE(r, console->viewRow);
        ASSERT_LT(r - console->viewRow, console->height / console->cellHeight) << "row " << r << " out of view";
        std::string text = row(r);
        for (int32_t c = 0; c < console->columns; c++) {
            if (text[size_t(c)] == ' ') continue;
            int32_t x0 = console->x + c * console->cellWidth;
            int32_t y0 = console->y + (r - console->viewRow) * console->cellHeight;
            int lit = 0;
            for (int32_t y = y0; y < y0 + console->cellHeight; y++)
                for (int32_t x = x0; x < x0 + console->cellWidth; x++) lit += frame[size_t(y) * 320 + size_t(x)] == textColour;
            EXPECT_GT(lit, 0) << "'" << text[size_t(c)] << "' at row " << r << ", column " << c;
        }
    }
}

// The settings are read, and may be wrong, before the console can be made.
TEST_F(ErrorConsoleWindow, LinesPrintedBeforeTheConsoleWasMadeShowInIt) {
    defaultLog.console = nullptr;
    diagWarning("brick.tmi", 6, TestMsg::said, "32O no INTEGER");
    diagWarning("brick.tmi", 7, TestMsg::said, "INTEGR no type");
    errorConsoleCreate();
    console = gameLoop.errorConsole;
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(row(console->cursorRow - 2).rfind("brick.tmi:6: warning: 32O no INTEGER ", 0), 0u);
    EXPECT_EQ(row(console->cursorRow - 1).rfind("brick.tmi:7: warning: INTEGR no type ", 0), 0u);
    diagWarning("game.tme", 3, TestMsg::said, "later");
    EXPECT_EQ(row(console->cursorRow - 1).rfind("game.tme:3: warning: later ", 0), 0u);
}

TEST_F(ErrorConsoleWindow, ComesUpOnceSomethingWentWrong) {
    struct Case {
        const char* what;
        void (*cause)();
        bool shown;  // by itself
        bool armed;  // the key is the console's
    } cases[] = {
        {"nothing went wrong", [] {}, false, false},
        {"the channel printed a warning",
         [] { diagWarning("brick.tmi", 6, TestMsg::said, "32O is not an INTEGER (ScreenX)"); }, false, true},
        {"the channel printed a compile error", [] { diagError("game.tme", 3, TestMsg::said, "Unclosed ("); }, true,
         true},
        {"compile errors were logged", [] { compilerState.errorsLogged = 2; }, true, true},
        {"the game cannot run", [] { gameLoop.errorConsole->visible = 1; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console->visible = 0;
        compilerState.errorsLogged = 0;
        diagReset();
        errorConsoleReset();
        errorConsoleFollow();
        c.cause();
        errorConsoleFollow();
        EXPECT_EQ(console->visible, c.shown ? 1 : 0);
        // The game keeps its key until something went wrong.
        keys[errorConsoleKey] = 1;
        EXPECT_EQ(inputKeyDown(errorConsoleKey), !c.armed);
        EXPECT_EQ(errorConsoleKeyPressed(errorConsoleKey), c.armed);
        EXPECT_EQ(console->visible, c.armed && !c.shown ? 1 : 0) << "the key turns it over";
        keys[errorConsoleKey] = 0;
        console->visible = 0;
    }
}

TEST_F(ErrorConsoleWindow, TheKeyHidesAndShowsItOverTheGameAndItsConsoles) {
    std::vector<uint32_t> scene = presented();
    // A console of the game's own, made later, where the error console lies.
    TextConsole* own = createConsole(atomIntern("own"), 20, 4);
    ASSERT_NE(own, nullptr);
    consolePrint(own, "the game's console", 18);
    own->x = 30, own->y = 30, own->width = 160, own->height = 64;
    std::vector<uint32_t> ownOnly = presented();
    diagError("game.tme", 20, TestMsg::said, "Unexpected keyword: branch");
    errorConsoleFollow();
    std::vector<uint32_t> shown = presented();
    own->visible = 0;
    std::vector<uint32_t> errorOnly = presented();
    own->visible = 1;

    int outsideChanged = 0, insideSame = 0, coveredDiffers = 0;
    for (int32_t y = 0; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) {
            size_t at = size_t(y) * 320 + size_t(x);
            if (!insideConsole(x, y)) outsideChanged += shown[at] != ownOnly[at];
            else insideSame += shown[at] == scene[at];
            coveredDiffers += insideConsole(x, y) && shown[at] != errorOnly[at];
        }
    EXPECT_EQ(outsideChanged, 0) << "the console draws only in its rectangle";
    EXPECT_EQ(insideSame, 0) << "the console's background covers the scene";
    EXPECT_EQ(coveredDiffers, 0) << "the game's console does not show through";

    keys[errorConsoleKey] = 1;
    keys[keySpace] = 1;
    EXPECT_TRUE(errorConsoleKeyPressed(errorConsoleKey));
    EXPECT_FALSE(inputKeyDown(errorConsoleKey)) << "the game never sees the console key";
    EXPECT_TRUE(inputKeyDown(keySpace)) << "nor loses any other";
    EXPECT_EQ(presented(), ownOnly) << "hidden, the frame is the game's";
    EXPECT_FALSE(errorConsoleKeyPressed(keySpace));
    EXPECT_TRUE(errorConsoleKeyPressed(errorConsoleKey));
    EXPECT_EQ(presented(), shown) << "shown again, the frame is as before";
    own->visible = 0;
}

TEST(ErrorConsole, TheNoticeCountsTheWarnings) {
    struct Case {
        int32_t warnings, columns;
        const char* text;
    } cases[] = {
        {0, 40, ""},
        {1, 40, " 1 warning: F12 shows it"},
        {2, 40, " 2 warnings: F12 shows them"},
        {200, 40, " 200 warnings: F12 shows them"},
        {2, 27, " 2 warnings: F12 shows them"},
        {2, 26, "2 warnings: F12"},  // a narrow screen
        {2, 14, "2 warnings"},
        {2, 5, "2 war"},
        {2, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(errorNoticeText(c.warnings, c.columns), c.text) << c.warnings << " " << c.columns;
}

// A warning leaves the game's picture alone but for the bottom row of text,
// for three seconds of the frame clock from the warning; a later warning
// shows the new count for three more.
TEST_F(ErrorConsoleWindow, AWarningPutsANoticeAtTheBottomForThreeSeconds) {
    const int32_t noticeTop = 240 - consoleDefaultCellHeight;
    auto differing = [&](const std::vector<uint32_t>& frame, int32_t* inNotice) {
        int32_t outside = 0;
        *inNotice = 0;
        for (int32_t y = 0; y < 240; y++)
            for (int32_t x = 0; x < 320; x++) {
                bool changed = frame[size_t(y) * 320 + size_t(x)] != sceneColour;
                if (y >= noticeTop) *inNotice += changed;
                else outside += changed;
            }
        return outside;
    };
    const uint32_t start = frameClock.frameStartTick;
    int32_t inNotice = 0;
    EXPECT_EQ(differing(presented(), &inNotice), 0);
    EXPECT_EQ(inNotice, 0) << "no warning, no notice";

    diagWarning("game.tme", 7, TestMsg::said, "no branch or built-in named rendFil");
    errorConsoleFollow();
    EXPECT_EQ(console->visible, 0) << "the console stays hidden";
    EXPECT_EQ(differing(presented(), &inNotice), 0) << "the game's picture is untouched above the notice";
    EXPECT_EQ(inNotice, 320 * consoleDefaultCellHeight) << "the notice covers its rows";
    TextConsole* notice = nullptr;
    for (TextConsole* c = consoleList.head; c; c = c->next)
        if (c->name == atomIntern("notice")) notice = c;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(notice->chars), 24), " 1 warning: F12 shows it");

    frameClock.frameStartTick = start + errorNoticeMilliseconds - 1;
    errorConsoleFollow();
    differing(presented(), &inNotice);
    EXPECT_GT(inNotice, 0) << "still there a millisecond before three seconds";
    frameClock.frameStartTick = start + errorNoticeMilliseconds;
    errorConsoleFollow();
    EXPECT_EQ(differing(presented(), &inNotice), 0);
    EXPECT_EQ(inNotice, 0) << "gone after three seconds";

    diagWarning("game.tme", 8, TestMsg::said, "another");
    errorConsoleFollow();
    differing(presented(), &inNotice);
    EXPECT_GT(inNotice, 0) << "a new warning brings it back";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(notice->chars), 27), " 2 warnings: F12 shows them");
    ASSERT_TRUE(errorConsoleKeyPressed(errorConsoleKey));
    std::vector<uint32_t> withConsole = presented();
    EXPECT_EQ(console->visible, 1) << "F12 shows the console";
    EXPECT_EQ(withConsole[size_t(noticeTop + 4) * 320 + 4], sceneColour) << "and the notice steps aside";
    frameClock.frameStartTick = start;
}

}  // namespace
