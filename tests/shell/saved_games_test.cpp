// A game run by the headless program that saves, reboots from and imports
// its own state: what it leaves in its save folder.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

TEST(SavedGames, SavesStayInTheSaveFolder) {
    GameCopy game("saving");
    std::string broken = game.read("saves/broken.tms");
    GameRun run = runHeadless({"saving/saving.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : {"saves/slot.tms", "saves/party.tms"}) EXPECT_TRUE(game.exists(name)) << name;
    EXPECT_EQ(game.read("saves/broken.tms"), broken);  // a cut save is read, never rewritten
}

}  // namespace
