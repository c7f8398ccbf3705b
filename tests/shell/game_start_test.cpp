// The game start in the process: the hidden "error" console that the default
// log lands in, shown only when the entry class makes no game object, and the
// display settings handed to the game object before its "init".
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "core/log_sink.h"
#include "data/database.h"
#include "objects/native_classes.h"
#include "objects/text_console.h"
#include "script/builtins_eval.h"
#include "script/module.h"
#include "shell/display.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/startup.h"
#include "shell_test_support.h"
#include "tests/data/game_test_support.h"
#include "tests/script/module_list_support.h"

namespace {

using gametest::A;
using gametest::GameFolder;

// A game named "plain" whose entry class has the given base type; its init
// logs what the display settings gave it.
struct PlainGame {
    GameFolder folder;
    StartupState saved = startupState;
    PlainGame(const char* baseType, bool fullScreen, int32_t screenX = 320, int32_t screenY = 200) {
        folder.write("plain.tmi", "BEGIN database MAIN\nEND\n");
        folder.write("plain/Object/game.tme",
                     std::string("BEGIN ") + baseType + " GAME\n  OBJECT Scripta = game\nEND\n");
        folder.write("plain/Scripta/game.tme",
                     "branch new(e)\n  lopen('plain')\nend\n\n"
                     "branch init()\n  lwriteln('init', ScreenX, ScreenY, RunMode)\nend\n");
        shellInstall();
        startupState.screenX = screenX;
        startupState.screenY = screenY;
        startupState.fullScreen = fullScreen;
        startupState.writeBackSettings = 0;
        databaseStartup(A("plain"));
        gameStart(A("plain"));
    }
    ~PlainGame() {
        gameShutdown();
        modulesDropAll();
        startupState = saved;
    }
};

std::string consoleRow(const TextConsole* c, int32_t row) {
    return std::string(reinterpret_cast<const char*>(c->chars) + size_t(row) * size_t(c->columns), size_t(c->columns));
}

TEST(GameStart, TheErrorConsoleTakesTheDefaultLogAndShowsWithoutAGameObject) {
    struct Case {
        const char* baseType;
        bool fullScreen;
        bool gameObject;
        const char* initLog;  // empty: init never runs
    } cases[] = {
        {"object", false, false, ""},
        {"game", false, true, "init 320 200 windowed \n"},
        {"game", true, true, "init 320 200 fullscreen \n"},
    };
    for (const Case& c : cases) {
        PlainGame game(c.baseType, c.fullScreen);
        TextConsole* console = gameLoop.errorConsole;
        ASSERT_NE(console, nullptr) << c.baseType;
        EXPECT_EQ(console->name, A("error"));
        EXPECT_EQ(defaultLog.console, console);
        // Fitted to the game's 320 x 200 pixels.
        EXPECT_EQ(console->columns, 37);
        EXPECT_EQ(console->rows, 65);
        EXPECT_EQ(console->width, 296);
        EXPECT_EQ(console->height, 176);
        EXPECT_EQ(console->currentColour, 0);
        EXPECT_EQ(console->colourEntries[1].foreground[2], 255);
        // A blank line, then the emblem's frame.
        EXPECT_EQ(consoleRow(console, 1), "+" + std::string(35, '-') + "+");
        EXPECT_EQ(console->visible, c.gameObject ? 0 : 1) << c.baseType;
        EXPECT_EQ(currentGameObject != nullptr, c.gameObject) << c.baseType;
        EXPECT_EQ(game.folder.read("plain.txt"), c.initLog) << c.baseType;
        logSinkWriteText(&defaultLog, "logged\n");
        EXPECT_NE(consoleRow(console, console->cursorRow - 1).find("logged"), std::string::npos);
    }
    EXPECT_EQ(currentGameObject, nullptr);
}

// Window pixels with any colour in them.
int litPixels() {
    SDL_Surface* s = display.videoSurface;
    int n = 0;
    SDL_LockSurface(s);
    for (int32_t y = 0; y < s->h; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int32_t x = 0; x < s->w; x++) n += (row[x] & 0xFFFFFF) != 0;
    }
    SDL_UnlockSurface(s);
    return n;
}

TEST(GameStart, APresentedFrameShowsTheErrorConsoleOnlyWithoutAGameObject) {
    ASSERT_TRUE(shelltest::sdlVideoUp()) << SDL_GetError();
    shelltest::ScreenSize size(540, 660);
    ASSERT_TRUE(openDisplay());
    for (bool gameObject : {false, true}) {
        // Consoles live for the whole process: only this game's may show.
        for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
        PlainGame game(gameObject ? "game" : "object", false, 540, 660);
        SDL_FillRect(display.videoSurface, nullptr, 0);
        presentFrame();
        // The game draws nothing of its own.
        if (gameObject) EXPECT_EQ(litPixels(), 0);
        else EXPECT_GT(litPixels(), 1000);  // the emblem's frame and words
    }
}

}  // namespace
