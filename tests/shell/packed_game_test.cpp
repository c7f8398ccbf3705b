// A fixture game run by the headless program from its source folders with
// EXPORT, then again from its packed files with the sources removed: the
// game's log is the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;
namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct PackedCase {
    const char* label;
    const char* config;               // the game's text configuration
    std::vector<const char*> packed;  // the packed files the first run writes
    std::vector<const char*> removed; // then taken away
    const char* secondArg;            // what the second run is given
};

TEST(PackedGame, RunsTheSameFromItsPackedFiles) {
    const PackedCase cases[] = {
        {"the whole game packed",
         "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\nEND\n",
         {"packed.tmd"},
         {"packed", "extra", "packed.tmi"},
         "packed/packed.tmd"},
        {"one of two databases packed",
         "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n"
         "BEGIN database EXTRA\n  ATOM Name = extra\n  ATOMS Flags = INSTALL EXPORT\nEND\n",
         {"extra.tmd"},
         {"extra"},
         "packed/packed.tmi"},
    };
    for (const PackedCase& c : cases) {
        SCOPED_TRACE(c.label);
        GameCopy game("packed");
        writeText(game.path("packed.tmi"), c.config);
        GameRun first = runHeadless({"--frames", "3", "packed/packed.tmi"}, game.path(".."));
        ASSERT_EQ(first.status, 0) << first.err;
        std::string log = game.read("run.txt");
        ASSERT_NE(log.find("bootup 3 1.500000 42"), std::string::npos) << log;
        for (const char* file : c.packed) ASSERT_TRUE(game.exists(file)) << file;

        for (const char* gone : c.removed) fs::remove_all(game.path(gone));
        fs::remove(game.path("run.txt"));
        GameRun second = runHeadless({"--frames", "3", c.secondArg}, game.path(".."));
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(game.read("run.txt"), log);
    }
}

// A string or binary entry a packed game lacks is named against its packed
// file, as the same game from its sources names its String folder.
TEST(PackedGame, AMissingEntryIsNamedAgainstThePackedFile) {
    GameCopy game("packed");
    writeText(game.path("packed.tmi"), "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\nEND\n");
    writeText(game.path("packed/Object/game.tme"), "BEGIN object GAME\n  OBJECT Scripta = game\nEND\n");
    writeText(game.path("packed/Scripta/game.tme"),
              "branch new(e)\n  lwriteln(string:load('Title'), binary:load('Level'))\nend\n");
    GameRun first = runHeadless({"--frames", "1", "packed/packed.tmi"}, game.path(".."));
    EXPECT_EQ(first.err,
              "packed/Scripta/game.tme:2: warning: no string entry #Title in the txt files of packed/String "
              "(string:load)\n"
              "packed/String/Level.bin: warning: no such file (binary:load)\n");
    for (const char* gone : {"packed", "packed.tmi"}) fs::remove_all(game.path(gone));
    // Compiled code has no source lines: the lines name the packed file alone.
    GameRun second = runHeadless({"--frames", "1", "packed/packed.tmd"}, game.path(".."));
    EXPECT_EQ(second.err,
              "warning: no string entry #Title in packed.tmd (string:load)\n"
              "packed.tmd: warning: no binary entry Level (binary:load)\n");
}

}  // namespace
