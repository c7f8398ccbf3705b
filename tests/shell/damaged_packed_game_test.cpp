// A packed game whose file breaks off after its configuration record says
// so: one line naming the file and what did not read. With its source folder
// still there the game runs from it as before; without one the game has no
// entry class, and start-up fails with one more line and a failing status
// instead of running an empty game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;
namespace fs = std::filesystem;

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Lines of standard error other than the script's warnings: the fixture calls
// a branch of the EXTRA database, which these runs do not install.
int lineCount(const std::string& text) {
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("warning: ") == std::string::npos) lines++;
    return lines;
}

TEST(DamagedPackedGame, SaysSoAndFailsWithoutAnEntryClass) {
    GameCopy game("packed");
    // Chunks of 255 bytes: the configuration record fills the first ones, so
    // a cut past it leaves a configuration that reads.
    writeBytes(game.path("packed.tmi"),
               "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\n  INTEGER Cluster = 255\nEND\n");
    GameRun first = runHeadless({"--frames", "3", "packed/packed.tmi"}, game.path(".."));
    ASSERT_EQ(first.status, 0) << first.err;
    std::string log = game.read("run.txt");
    std::string whole = game.read("packed.tmd");
    ASSERT_GT(whole.size(), 1000u);
    fs::remove(game.path("packed.tmi"));

    struct Case {
        const char* label;
        size_t cut;
        bool sourcesKept;
        const char* what;
    } cases[] = {
        {"records cut, sources kept", whole.size() / 4, true, "its records and strings do not read"},
        {"records cut", whole.size() / 4, false, "its records and strings do not read"},
        {"records cut further on", whole.size() / 2, false, "do not read"},
        {"the last byte cut", whole.size() - 1, false, "do not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameCopy damaged("packed");
        if (!c.sourcesKept) {
            fs::remove_all(damaged.path("packed"));
            fs::remove_all(damaged.path("extra"));
        }
        writeBytes(damaged.path("packed.tmd"), whole.substr(0, c.cut));
        GameRun run = runHeadless({"--frames", "3", "packed/packed.tmd"}, damaged.path(".."));
        std::string report = "tolmi: packed file " + damaged.path("packed.tmd") + ": ";
        ASSERT_EQ(run.err.rfind(report, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
        if (c.sourcesKept) {
            // The databases the records named are gone with them, so the
            // branch of the EXTRA database is called in vain, and said so.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(lineCount(run.err), 1) << run.err;
            EXPECT_NE(run.err.find("packed/Scripta/game.tme:16: warning: no branch or built-in named value\n"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(damaged.read("run.txt"), log);
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(lineCount(run.err), 2) << run.err;
            EXPECT_NE(run.err.find("tolmi-headless: no entry class MAIN:GAME: packed/packed.tmd\n"), std::string::npos)
                << run.err;
            EXPECT_FALSE(damaged.exists("run.txt"));
        }
    }
}

}  // namespace
