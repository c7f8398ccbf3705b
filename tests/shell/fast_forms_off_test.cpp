// A game prints the same with the interpreter's fast forms and, where
// TOLMI_NO_FAST_FORMS=1 asks for them, with their generic twins alone: in
// both programs, for games of numbers at their edges, of every operator, of
// members read through references to objects taken in turn and of objects
// kept in REFERENCES and INSTANCES arrays.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

struct TwinCase {
    const char* game;
    const char* log;       // written by the game, in its folder
    const char* expected;  // beside the fixture, or null
};

TEST(FastFormsOff, AGamePrintsTheSameWithTheTwins) {
    const TwinCase cases[] = {
        {"twins", "twins.txt", "expected.txt"},
        {"printing", "printing.txt", "expected.txt"},
        {"operators", "operators.txt", nullptr},
        {"pairs", "pairs.txt", "expected.txt"},
        {"handles", "handles.txt", "expected.txt"},
    };
    for (const TwinCase& c : cases)
        for (bool window : {false, true}) {
            std::string out[2], err[2];
            for (int off = 0; off < 2; off++) {
                GameCopy game(c.game);
                std::vector<std::string> args = {"--frames", "100", std::string(c.game) + "/" + c.game + ".tmi"};
                std::vector<std::pair<std::string, std::string>> env = {{"TOLMI_NO_FAST_FORMS", off ? "1" : ""}};
                GameRun run = window ? runWindow(args, game.path(".."), env)
                                     : runProgram("tolmi-headless", args, game.path(".."), env);
                EXPECT_EQ(run.status, 0) << c.game << ": " << run.err;
                out[off] = game.read(c.log);
                err[off] = run.err;
            }
            EXPECT_FALSE(out[0].empty()) << c.game;
            EXPECT_EQ(out[1], out[0]) << c.game << (window ? " in the window program" : "");
            EXPECT_EQ(err[1], err[0]) << c.game;
            if (c.expected) {
                EXPECT_EQ(out[0], GameCopy::expected(c.game, c.expected)) << c.game;
            }
        }
}

}  // namespace
