// A game that makes and frees objects for ever, never purging, runs through
// more slot generations than the object table holds: retired slots come back
// between frames, no creation yields none, and the object kept from the
// start still answers.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

TEST(ObjectSlotsGame, SixMillionObjectsThroughSlotsOfOneGenerationEach) {
    GameCopy game("recycler");
    // Every slot retires after one use: 6 million creations need more slots
    // than the table's 4 million.
    GameRun run = runHeadless({"--first-generation", "1023", "recycler/recycler.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(game.read("recycler.txt"), "made 6000000 none 0 kept |1.000000 2.000000 3.000000 1.000000| \n");
}

}  // namespace
