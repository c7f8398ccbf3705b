// The window program on SDL's dummy drivers: a game that binds commands gets
// its players' events from the simulated keyboard, reboots and shuts down in
// order, writes its settings back with "-tmi", a game that cannot start
// ends with status 1 and a line naming the failed step, and one that cannot
// run or has compile errors says so on standard error.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

// Space (32) is Fire; the up arrow (273) and "a" (97) are both Jump, ORed.
const std::vector<std::string> windowKeys = {"--keys", "2+32,3+97,4-32,4+273,5-97,6-273,8+32"};

TEST(WindowProgram, PlayersGetTheirCommandsAndTheGameRebootsAndShutsDownInOrder) {
    GameCopy game("window");
    std::vector<std::string> args = windowKeys;
    args.insert(args.begin(), {"--frames", "50"});
    args.push_back("window/window.tmi");
    GameRun run = runWindow(args, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(game.read("window.txt"), GameCopy::expected("window", "expected.txt"));
}

TEST(WindowProgram, TheSettingsAreWrittenBackOnlyAfterANormalRunWithTheOption) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        bool rewritten;
    } cases[] = {
        {"a normal run with -tmi", {"--frames", "3", "window/window.tmi", "-tmi"}, {}, 0, true},
        {"the option in upper case", {"--frames", "3", "window/window.tmi", "-TMI"}, {}, 0, true},
        {"a normal run without it", {"--frames", "3", "window/window.tmi"}, {}, 0, false},
        {"a failed start-up with -tmi", {"window/window.tmi", "-tmi"}, {{"SDL_AUDIODRIVER", "nosuch"}}, 1, false},
    };
    for (const Case& c : cases) {
        GameCopy game("window");
        std::string before = game.read("window.tmi");
        GameRun run = runWindow(c.args, game.path(".."), c.env);
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
        std::string after = game.read("window.tmi");
        EXPECT_EQ(after != before, c.rewritten) << c.label;
        // Written back, the settings are all there in the writer's own layout.
        for (const char* key : {"ScreenX", "FixedFrameTime", "Fire", "Jump"})
            EXPECT_NE(after.find(key), std::string::npos) << c.label << ": " << key;
    }
}

TEST(WindowProgram, AGameThatCannotStartEndsWithOneLineNamingTheStep) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        const char* message;  // the one line on standard error
        const char* ending = "";  // how that line ends
    } cases[] = {
        {"no video driver", {"window/window.tmi"}, {{"SDL_VIDEODRIVER", "nosuch"}}, 1, "tolmi: SDL_Init failed: "},
        {"no audio device", {"window/window.tmi"}, {{"SDL_AUDIODRIVER", "nosuch"}}, 1, "tolmi: audio device failed: ",
         " (to run without sound: SDL_AUDIODRIVER=dummy, or INTEGER Disable = 1 in the settings group SOUND)"},
        // The sound library's own lines while it looks for the device stay
        // off standard error.
        {"a sound device the library cannot open", {"window/window.tmi"},
         {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "tolmi_no_such_device"}}, 1, "tolmi: audio device failed: ",
         " (to run without sound: SDL_AUDIODRIVER=dummy, or INTEGER Disable = 1 in the settings group SOUND)"},
        {"a folder that does not exist", {"missing/window.tmi"}, {}, 1, "tolmi: game folder failed: missing/window.tmi"},
        {"a frame count that is no number", {"--frames", "x", "window/window.tmi"}, {}, 2, "usage: tolmi"},
        {"a key step without a frame", {"--keys", "+32", "window/window.tmi"}, {}, 2, "usage: tolmi"},
        {"a key code past the keyboard", {"--keys", "1+323", "window/window.tmi"}, {}, 2, "usage: tolmi"},
    };
    for (const Case& c : cases) {
        GameCopy game("window");
        GameRun run = runWindow(c.args, game.path(".."), c.env);
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.label << ": " << run.err;
        std::string ending = c.ending + std::string("\n");
        EXPECT_TRUE(run.err.ends_with(ending)) << c.label << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.label << ": " << run.err;
        EXPECT_FALSE(game.exists("window.txt")) << c.label;
    }
}

TEST(WindowProgram, AGameThatCannotRunSaysWhyAndEndsWithStatusOne) {
    struct Case {
        const char* label;
        std::vector<std::string> args;  // after --frames 5
        int status;
        const char* message;  // the one line on standard error
    } cases[] = {
        {"no game argument", {}, 1, "tolmi: game not found: tolmi (no game named; usage: tolmi "},
        {"-h", {"-h"}, 2, "usage: tolmi [--frames N] [--frame-ms MS] [--keys STEPS] GAME [-tmi]"},
        {"--help", {"--help"}, 2, "usage: tolmi [--frames N] [--frame-ms MS] [--keys STEPS] GAME [-tmi]"},
        {"a game file that does not exist", {"missing.tmi"}, 1, "tolmi: game not found: missing.tmi"},
        {"a folder", {"window"}, 1, "tolmi: game not found: window"},
        {"a tmi of random bytes", {"junk.tmi"}, 1, "tolmi: no MAIN database: junk.tmi"},
        {"a tmd of random bytes", {"rubble.tmd"}, 1, "tolmi: no MAIN database: rubble.tmd"},
        {"no entry class", {"window/window.tmi"}, 1, "tolmi: no entry class MAIN:GAME: window/window.tmi"},
    };
    std::string junk;
    for (uint32_t n = 1; junk.size() < 4096; n = n * 1103515245u + 12345u) junk += char(n >> 16);
    for (const Case& c : cases) {
        GameCopy game("window");
        std::ofstream(game.path("../junk.tmi"), std::ios::binary) << junk;
        std::ofstream(game.path("../rubble.tmd"), std::ios::binary) << junk;
        if (std::string(c.label) == "no entry class") std::filesystem::remove(game.path("window/Object/game.tme"));
        std::vector<std::string> args = {"--frames", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        GameRun run = runWindow(args, game.path(".."));
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.label << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.label << ": " << run.err;
    }
}

TEST(WindowProgram, CompileErrorsAreCountedOnStandardError) {
    GameCopy game("broken");
    GameRun run = runWindow({"--frames", "5", "broken/broken.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string folder = std::filesystem::canonical(game.folder).string();
    EXPECT_EQ(run.err,
              "broken/Scripta/bad.tme:10: error: Variable already declared (n is the local of line 9)\n"
              "broken/Scripta/bad.tme:11: error: Unexpected keyword: endif\n"
              "broken/Scripta/bad.tme:15: error: Missing operand: if or elseif\n"
              "tolmi: 3 compile errors, see " + folder + "/Compiler.txt\n");
    EXPECT_EQ(game.read("Compiler.txt"), GameCopy::expected("broken", "expected_compiler.txt"));
}

// F12 (293), bound to a command, reaches the game like any key until the
// error console came up: then it hides and shows the console and no more.
TEST(WindowProgram, OnceTheErrorConsoleIsUpItsKeyNoLongerReachesTheGame) {
    struct Case {
        const char* label;
        bool compileError;
        bool shotSeen;
    } cases[] = {
        {"a game without errors", false, true},
        {"a game with a compile error", true, false},
    };
    for (const Case& c : cases) {
        GameCopy game("window");
        std::string settings = game.read("window.tmi");
        settings.replace(settings.find("  INTEGER Fire = 32\n"), 0, "  INTEGER Shot = 293\n");
        std::ofstream(game.path("window.tmi"), std::ios::binary) << settings;
        if (c.compileError) std::ofstream(game.path("window/Scripta/bad.tme")) << "branch faulty()\n  endif\nend\n";
        GameRun run = runWindow({"--frames", "5", "--keys", "2+293,3-293,4+32", "window/window.tmi"}, game.path(".."));
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        std::string log = game.read("window.txt");
        EXPECT_EQ(log.find("events { Shot } { 1 }") != std::string::npos, c.shotSeen) << c.label << ": " << log;
        EXPECT_NE(log.find("events { Fire } { 1 }"), std::string::npos) << c.label << ": other keys still reach it";
    }
}

TEST(WindowProgram, TheLoopRunsWhatTheGameAndItsSettingsAllow) {
    struct Case {
        const char* game;
        std::vector<std::pair<std::string, std::string>> env;
        const char* log;
    } cases[] = {
        // No game object: no update, no render; sound is off in its settings,
        // so no audio device is needed either.
        {"nogame", {{"SDL_AUDIODRIVER", "nosuch"}}, "new GAME#0 bootup \nfree GAME#0 shutdown \n"},
        // "sys:shutdown" from init: the loop ends before the first frame.
        {"quitter", {}, "new GAME#0 bootup \ninit \nquit \nfree GAME#0 shutdown \n"},
    };
    for (const Case& c : cases) {
        GameCopy game(c.game);
        GameRun run = runWindow({"--frames", "5", std::string(c.game) + "/" + c.game + ".tmi"}, game.path(".."), c.env);
        EXPECT_EQ(run.status, 0) << c.game << ": " << run.err;
        EXPECT_EQ(game.read(std::string(c.game) + ".txt"), c.log) << c.game;
    }
}

TEST(WindowProgram, AQuitEventEndsTheLoopAndTheGameStillShutsDown) {
    // SDL turns SIGTERM into a quit event, which the next pump of events sees.
    GameCopy game("nogame");
    std::string program = std::string(TOLMI_BIN) + "/tolmi";
    std::string arg = "nogame/nogame.tmi";
    std::string cwd = game.path("..");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(devNull, 1);
        dup2(devNull, 2);
        char* argv[] = {program.data(), arg.data(), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The game has booted (so SDL is up) once its log has the bootup line.
    for (int i = 0; i < 1000 && game.read("nogame.txt").find("bootup") == std::string::npos; i++) usleep(10000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(game.read("nogame.txt"), "new GAME#0 bootup \nfree GAME#0 shutdown \n");
}

}  // namespace
