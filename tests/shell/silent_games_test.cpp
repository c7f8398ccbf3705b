// A game whose scripts and files are right prints no diagnostics: every
// fixture game, every example of the language guide and the demo run with
// nothing on the channel but the few mistakes they make on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/game_run_support.h"

namespace {

using namespace gamerun;
namespace fs = std::filesystem;

// The diagnostics lines of a run.
std::string diagnosticsOf(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.find(": warning: ") != std::string::npos || line.find(": error: ") != std::string::npos)
            out += line + "\n";
    return out;
}

// Each game folder holds NAME.tmi (or a packed NAME.tmd) beside its folders.
std::string runCopy(const fs::path& game) {
    std::string pattern = (fs::temp_directory_path() / "tolmi_silent_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return "<no folder>";
    fs::copy(game, pattern, fs::copy_options::recursive);
    std::string name = game.filename().string();
    std::string config = fs::exists(game / (name + ".tmi")) ? name + ".tmi" : name + ".tmd";
    GameRun run = runHeadless({"--frames", "5", config}, pattern);
    std::error_code ec;
    fs::remove_all(pattern, ec);
    return diagnosticsOf(run.err);
}

// The mistakes these games make on purpose: a broken game, guide examples
// of what a mistake does, and calls that test how a built-in meets too few
// arguments.
const std::map<std::string, std::string> kOnPurpose = {
    {"games/broken",
     "broken/Scripta/bad.tme:10: error: Variable already declared\n"
     "broken/Scripta/bad.tme:11: error: Unexpected keyword: endif\n"
     "broken/Scripta/bad.tme:15: error: Missing operand: if or elseif\n"},
    {"games/builtins",
     "builtins/Scripta/main.tme:30: warning: sequence reads 3 arguments, the call gives 2\n"
     "builtins/Scripta/main.tme:242: warning: or reads 2 arguments, the call gives 1\n"},
    {"guide/calls", "calls/Scripta/game.tme:10: warning: no branch or built-in named nothing\n"},
    {"guide/errors",
     "errors/Scripta/game.tme:9: error: Variable already declared\n"
     "errors/Scripta/game.tme:10: error: Unexpected keyword: endwhile\n"
     "errors/Scripta/game.tme:15: error: Missing operand: if or elseif\n"},
    {"guide/objects", "objects/Scripta/game.tme:6: warning: no branch or built-in named fly\n"},
    {"guide/rules", "rules/Scripta/game.tme:6: warning: sequence reads 3 arguments, the call gives 2\n"},
};

TEST(SilentGames, EveryFixtureGuideExampleAndTheDemoPrintOnlyTheirMistakes) {
    const fs::path fixtures = TOLMI_FIXTURES;
    std::vector<std::pair<std::string, fs::path>> games;
    for (const char* kind : {"games", "guide"}) {
        for (const fs::directory_entry& e : fs::directory_iterator(fixtures / kind))
            if (e.is_directory()) games.push_back({std::string(kind) + "/" + e.path().filename().string(), e.path()});
    }
    games.push_back({"demo", fixtures / ".." / ".." / "games" / "demo"});
    std::sort(games.begin(), games.end());
    ASSERT_GT(games.size(), 50u);
    for (const auto& [label, path] : games) {
        auto wanted = kOnPurpose.find(label);
        EXPECT_EQ(runCopy(path), wanted == kOnPurpose.end() ? "" : wanted->second) << label;
    }
}

}  // namespace
