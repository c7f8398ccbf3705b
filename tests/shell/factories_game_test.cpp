// Games built on templates. "factories": the Texture, Brush, FX and Sprite
// clusters load into templates; sprites and emitters made from them, halved
// and cloned textures, objects the templates own surviving "free", and
// handles going stale when the templates are freed or the game reboots.
// "actors": an actor's nodes walked through their transitions frame by
// frame, with a callback that removes its own node. One group of results
// per log line.
#include <gtest/gtest.h>

#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void expectLog(const char* name) {
    GameCopy game(name);
    std::string tmi = std::string(name) + "/" + name + ".tmi";
    GameRun run = runHeadless({"--frames", "20", tmi}, game.path(".."));
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_FALSE(game.exists("Compiler.txt")) << game.read("Compiler.txt");
    std::vector<std::string> got = logLines(game.read(std::string(name) + ".txt"));
    std::vector<std::string> want = logLines(GameCopy::expected(name, "expected.txt"));
    EXPECT_EQ(got.size(), want.size()) << name << ": the script stopped early or wrote extra lines";
    for (size_t i = 0; i < want.size() && i < got.size(); i++)
        EXPECT_EQ(got[i], want[i]) << name << ", line " << i + 1;
}

TEST(FactoriesGame, TemplatesMakeWorkingObjects) { expectLog("factories"); }

TEST(FactoriesGame, ActorNodesWalkTheirTransitions) { expectLog("actors"); }

}  // namespace
