// A game prints the same with the interpreter's fast forms and, where
// TOLMI_NO_FAST_FORMS=1 asks for them, with their generic twins alone: in
// both programs, for games of numbers at their edges, of every operator, of
// members read through references to objects taken in turn, of objects
// kept in REFERENCES and INSTANCES arrays and of conditions joined by "and"
// and "or" whose right sides call, step, warn or make a static instance
// where the left decides.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

struct TwinCase {
    const char* game;
    const char* log;       // written by the game, in its folder
    const char* expected;  // beside the fixture, or null
    const char* warning;   // a line both runs print on standard error, or null
};

TEST(FastFormsOff, AGamePrintsTheSameWithTheTwins) {
    const TwinCase cases[] = {
        {"twins", "twins.txt", "expected.txt", nullptr},
        {"printing", "printing.txt", "expected.txt", nullptr},
        {"operators", "operators.txt", nullptr, nullptr},
        {"pairs", "pairs.txt", "expected.txt", nullptr},
        {"conditions", "conditions.txt", "expected.txt",
         "conditions/Scripta/game.tme:52: warning: bare.W: a bare has no member W\n"},
        {"handles", "handles.txt", "expected.txt", nullptr},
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
            if (c.warning) {
                EXPECT_NE(err[0].find(c.warning), std::string::npos) << c.game << ": " << err[0];
            }
        }
}

}  // namespace
