// The game argument, the command line and the start-up settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/display.h"
#include "shell/startup.h"
#include "shell_test_support.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace shelltest;

// Drives the start-up code through tables of cases: splitting a game argument into folder and
// name, configuring from a whole command line, and reading settings blocks for the screen size,
// the seed, the fixed frame time and the display scale. The tests after the first check globals,
// startupState or display, so a case sets up known values before the call and then compares the
// fields the call left. The settings cases load their rows with mainFromText first, since the
// readers work on loaded settings and take no text themselves.
TEST(Startup, GameArgumentForms) {
    struct Case {
        const char* arg;
        bool names;
        const char* folder;
        const char* name;
    } cases[] = {
        {"games/pong/pong.tmi", true, "games/pong/", "pong"},
        {"pong.TMD", true, "", "pong"},
        {"pong.tmi", true, "", "pong"},
        {"  \"C:\\Games\\Pong\\Pong.TMI\"  ", true, "C:/Games/Pong/", "Pong"},
        {"\"games/Pong.Tmd\"", true, "games/", "Pong"},
        {"pong", true, "", "pong"},
        {"games/pong", true, "", "games/pong"},
        {"-tmi", true, "", "-tmi"},
        // Any other extension, the text after the last '.' even inside a
        // folder name, names nothing.
        {"pong.zip", false, "", ""},
        {"my.games/pong", false, "", ""},
        {"pong.tmi.bak", false, "", ""},
        {"\"\"", false, "", ""},
        {"   ", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        GameArgument game;
        // Folder and name are compared after a refusal too, where both must be empty. Without an
        // extension nothing is split: "games/pong" becomes a name with its slash, while
        // "games/pong/pong.tmi" gives "games/pong/" and "pong".
        EXPECT_EQ(startupParseGameArgument(c.arg, &game), c.names) << c.arg;
        EXPECT_EQ(std::string(stringChars(game.folder)), c.folder) << c.arg;
        EXPECT_EQ(std::string(stringChars(game.name)), c.name) << c.arg;
        // Released after a refused argument as well; game is declared anew for each case.
        gameArgumentRelease(&game);
    }
}

// The whole command line, run in a folder holding games/pong/pong.tmi.
TEST(Startup, CommandLines) {
    gametest::GameFolder folder;
    // The 800 differs from the default width of 540, so screenX tells whether this configuration
    // was read.
    folder.write("games/pong/pong.tmi", "BEGIN settings VISUAL\n  INTEGER ScreenX = 800\n  INTEGER ScreenY = 600\nEND\n");
    // A refused or blank argument falls back to the program's own name, "run", without folder or
    // ".exe". The write-back switch counts only after the game argument: alone, "-tmi" is the
    // game's name. A bare "pong" keeps 540 because its file lies in games/pong, not in the current
    // folder.
    struct Case {
        std::vector<std::string> argv;
        const char* game;
        bool writeBack;
        int32_t screenX;
    } cases[] = {
        {{"/usr/games/run"}, "run", false, 540},
        {{"C:\\games\\run.exe"}, "run", false, 540},
        {{"/usr/games/run", "games/pong/pong.tmi"}, "pong", false, 800},
        {{"/usr/games/run", "\"games\\pong\\pong.TMI\"", "-TMI"}, "pong", true, 800},
        {{"/usr/games/run", "games/pong/pong.tmd", "-tmi"}, "pong", true, 800},
        {{"/usr/games/run", "pong.zip", "-tmi"}, "run", true, 540},
        {{"/usr/games/run", "pong", "-other"}, "pong", false, 540},
        {{"/usr/games/run", "-tmi"}, "-tmi", false, 540},
        {{"/usr/games/run", "   "}, "run", false, 540},
    };
    for (const Case& c : cases) {
        vfsSetCurrentDir(folder.path.c_str());
        gametest::gameStateReset();
        std::vector<char*> argv;
        // argv points into these copies, so they must outlive the call, and the vector must not
        // change once the pointers are taken.
        std::vector<std::string> own = c.argv;
        for (std::string& a : own) argv.push_back(a.data());
        EXPECT_TRUE(startupConfigure(int(argv.size()), argv.data())) << c.argv.back();
        EXPECT_STREQ(atomName(startupState.gameName), c.game) << c.argv.back();
        EXPECT_EQ(startupState.writeBackSettings != 0, c.writeBack) << c.argv.back();
        EXPECT_EQ(startupState.screenX, c.screenX) << c.argv.back();
    }
}

TEST(Startup, VisualSettingsKeepSaneSizes) {
    // Each axis is judged by itself: 16384 is accepted as a width while 16385 beside it leaves the
    // height at 660. A FullScreen of 7 counts as on.
    struct Case {
        const char* rows;
        int32_t x, y;
        bool full;
    } cases[] = {
        {"", 540, 660, false},
        {"BEGIN settings VISUAL\nEND\n", 540, 660, false},
        {"BEGIN settings VISUAL\n INTEGER ScreenX = 320\n INTEGER ScreenY = 200\n INTEGER FullScreen = 7\nEND\n",
         320, 200, true},
        // Sizes no window or back buffer could have keep the defaults.
        {"BEGIN settings VISUAL\n INTEGER ScreenX = 0\n INTEGER ScreenY = -480\nEND\n", 540, 660, false},
        {"BEGIN settings VISUAL\n INTEGER ScreenX = 16384\n INTEGER ScreenY = 16385\nEND\n", 16384, 660, false},
        {"BEGIN settings VISUAL\n INTEGER ScreenX = 2147483647\n INTEGER ScreenY = 1\nEND\n", 540, 1, false},
    };
    for (const Case& c : cases) {
        // Starting from 1 by 1 shows that an expected 540 by 660 comes from the read, not from an
        // earlier case.
        ScreenSize keep(1, 1);
        mainFromText(c.rows);
        startupReadVisual();
        EXPECT_EQ(startupState.screenX, c.x) << c.rows;
        EXPECT_EQ(startupState.screenY, c.y) << c.rows;
        EXPECT_EQ(startupState.fullScreen != 0, c.full) << c.rows;
    }
}

TEST(Startup, SeedAndFixedFrameTime) {
    struct Case {
        const char* rows;
        uint32_t seed;
        int32_t fixed;
    } cases[] = {
        {"", 1234, 0},
        {"BEGIN settings PLUMBEX\n INTEGER FixedFrameTime = 20\nEND\n", 0, 20},
        {"BEGIN settings PLUMBEX\n INTEGER RndSeed = 77\nEND\n", 77, 0},
    };
    for (const Case& c : cases) {
        ScreenSize keep(540, 660);
        // startupState outlives the case, so the 20 of the second case could otherwise show up in
        // the third, which expects 0.
        startupState.fixedFrameTime = 0;
        mainFromText(c.rows);
        // The argument is the seed used when the settings give neither value. A fixed frame time
        // without RndSeed makes the seed 0 instead of 1234, and RndSeed = 77 gives 77.
        startupSeed(1234);
        EXPECT_EQ(startupState.seed, c.seed) << c.rows;
        EXPECT_EQ(startupState.fixedFrameTime, c.fixed) << c.rows;
    }
}

TEST(Startup, DisplaySettingsClampTheScale) {
    // The scale stays within 1 and 2: 3 becomes 2, and 0 and -4 become 1. Full screen gives 1 even
    // where the settings ask for 2.
    struct Case {
        const char* rows;
        bool full;
        int32_t scale;
        bool hardware;
    } cases[] = {
        {"", false, 1, false},
        {"BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n", false, 2, false},
        {"BEGIN settings DISPLAY\n INTEGER HardwareScale = 3\nEND\n", false, 2, false},
        {"BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n", true, 1, false},
        {"BEGIN settings DISPLAY\n INTEGER HardwareScale = 0\nEND\n", false, 1, false},
        {"BEGIN settings DISPLAY\n INTEGER HardwareScale = -4\n INTEGER HardwareScreen = 1\nEND\n", false, 1, true},
    };
    for (const Case& c : cases) {
        ScreenSize keep(540, 660, c.full);
        mainFromText(c.rows);
        // The call returns the scale but leaves the hardware flag in display, so it has to come
        // before the next check.
        EXPECT_EQ(displayReadSettings(), c.scale) << c.rows;
        EXPECT_EQ(display.hardwareScreen != 0, c.hardware) << c.rows;
    }
}

}  // namespace
