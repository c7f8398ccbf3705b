// A purge asked for by a timed call is done in the same game step: the next
// timed call gets the freed slots back.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

TEST(QueuedPurge, FreedSlotsComeBackInTheNextFrame) {
    GameCopy game("requeue");
    GameRun run = runHeadless({"--frames", "4", "--frame-ms", "100", "requeue/requeue.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(game.read("requeue.txt"), GameCopy::expected("requeue", "expected.txt"));
}

}  // namespace
