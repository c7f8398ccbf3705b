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

}  // namespace
