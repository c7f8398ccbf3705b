// A game whose Texture, Brush, FX and Sprite clusters load into templates:
// sprites and emitters made from them, halved and cloned textures, objects
// the templates own surviving "free", and handles going stale when the
// templates are freed. One group of results per log line.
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

TEST(FactoriesGame, TemplatesMakeWorkingObjects) {
    GameCopy game("factories");
    GameRun run = runHeadless({"--frames", "10", "factories/factories.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(game.exists("Compiler.txt")) << game.read("Compiler.txt");
    std::vector<std::string> got = logLines(game.read("factories.txt"));
    std::vector<std::string> want = logLines(GameCopy::expected("factories", "expected.txt"));
    EXPECT_EQ(got.size(), want.size()) << "the script stopped early or wrote extra lines";
    for (size_t i = 0; i < want.size() && i < got.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "group " << want[i].substr(0, want[i].find(' '));
}

}  // namespace
