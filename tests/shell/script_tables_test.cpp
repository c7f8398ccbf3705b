// Script-level tables: fixture games whose scripts write one group of
// operator or built-in results per log line, compared line by line with the
// expected text beside them so a failure names the group that differs.
#include <gtest/gtest.h>

#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string label(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(ScriptTables, EveryLogLineMatchesItsExpectedLine) {
    const char* games[] = {"operators", "builtins", "classes", "texts", "drawing", "layers"};
    for (const char* name : games) {
        GameCopy game(name);
        GameRun run = runHeadless({"--frames", "100", std::string(name) + "/" + name + ".tmi"}, game.path(".."));
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_FALSE(game.exists("Compiler.txt")) << name << ": " << game.read("Compiler.txt");
        std::vector<std::string> got = lines(game.read(std::string(name) + ".txt"));
        std::vector<std::string> want = lines(GameCopy::expected(name, "expected.txt"));
        EXPECT_EQ(got.size(), want.size()) << name << ": the script stopped early or wrote extra lines";
        for (size_t i = 0; i < want.size() && i < got.size(); i++)
            EXPECT_EQ(got[i], want[i]) << name << ", group " << label(want[i]);
    }
}

}  // namespace
