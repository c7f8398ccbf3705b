// Every game that is meant to be right (each fixture game, each example of
// the language guide and the demo) runs through the headless program and the
// window program (on SDL's dummy drivers, so sound loads too) without one
// diagnostic line on standard error: whatever names a game author's mistakes
// must stay quiet where there is none. The fixture "shortcalls" makes every
// short call that a built-in gives a meaning (a reset, a default, none). A fixture that is no game to run is
// named below with the reason; one that makes mistakes on purpose, with the
// lines it must print.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;
namespace fs = std::filesystem;

const std::string fixtureRoot = TOLMI_FIXTURES;
const std::string guidePath = std::string(TOLMI_DOCS) + "/language.md";
const std::string demoFolder = fixtureRoot + "/../../games/demo";

// Fixture games under fixtures/games that are not run here.
const std::set<std::string> skippedGames = {
    "broken",  // compile errors on purpose
    "nomain",  // no MAIN database, for the start-up failures
    "tuned",   // settings read from a user folder, no MAIN database
    "duo",     // databases without an entry class, for the database tests
    "zones",   // the same
    "packed",  // no configuration: the test that packs it writes one
    "endless",  // loops for ever on purpose, for the tests that stop it
};

// Fixture games that make mistakes on purpose, to test how the engine meets
// them, and all they print. The guide's examples of mistakes stand under its
// heading on them, which is skipped.
const std::map<std::string, std::string> deliberateLines = {
    {"games/actors",
     "actors/Scripta/game.tme:15: warning: new of class thing, which no database defines\n"
     "actors/Scripta/game.tme:40: warning: partAniPlayID reads 2 arguments, the call gives 1 (in Man.partAniPlayID)\n"
     "actors/Scripta/game.tme:28: warning: argument 2 of actionInit (img) is a texture, not a sprite\n"
     "actors/Scripta/game.tme:38: warning: 'nothing' names no animation of texture template walk (partAniPlayID): "
     "there are idle, step, hold, spin\n"},
    {"games/builtins",
     "builtins/Scripta/main.tme:30: warning: argument 1 of sequence ('a') is an ATOM, not a number or a vector\n"
     "builtins/Scripta/main.tme:30: warning: sequence reads 3 arguments, the call gives 2\n"
     "builtins/Scripta/main.tme:242: warning: or reads 2 arguments, the call gives 1\n"
     "builtins/Scripta/main.tme:28: warning: more than 16777216 elements asked of one array: the result is empty\n"
     "builtins/Scripta/main.tme:31: warning: more than 16777216 elements asked of one array: the result is empty\n"},
    {"games/classes",
     "classes/Scripta/main.tme:111: warning: argument 1 of copy (p) is a prop, not a matrix\n"
     "classes/Scripta/main.tme:112: warning: argument 1 of compose (p) is a prop, not a matrix\n"
     "classes/Scripta/main.tme:113: warning: argument 1 of add (5) is an INTEGER, not a matrix\n"
     "classes/Scripta/main.tme:122: warning: xform called on an object that was destroyed (in m.xform)\n"
     "classes/Scripta/main.tme:163: warning: frames called on an object that was destroyed (in a.frames)\n"
     "classes/Scripta/main.tme:189: warning: joints called on an object that was destroyed (in q.joints)\n"
     "classes/Scripta/main.tme:199: warning: 'grid' names no texture (factory:texture): there are big, SYSTEM_FONT\n"
     "classes/Scripta/main.tme:223: warning: free keeps a texture, dropping only its pixels (t)\n"},
    {"games/conditions", "conditions/Scripta/game.tme:52: warning: bare.W: a bare has no member W\n"},
    {"games/drawing",
     "drawing/Scripta/main.tme:144: warning: argument 1 of rendSetBrush (canvas) is a texture, not a brush\n"
     "drawing/Scripta/main.tme:148: warning: argument 1 of rendSetArea (canvas) is a texture, not an area\n"
     "drawing/Scripta/main.tme:152: warning: argument 1 of rendBrushCopy (canvas) is a texture, not a brush\n"
     "drawing/Scripta/main.tme:170: warning: argument 2 of rendObjectSort (canvas) is a texture, not a matrix\n"
     "drawing/Scripta/main.tme:191: warning: argument 1 of render (canvas) is a texture, not a matrix\n"},
    {"games/factories",
     "factories/Scripta/main.tme:33: warning: 'hero' names no sprite template (factory:sprite) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:33: warning: 'base' names no FX template (factory:fx) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:33: warning: 'glow' names no Brush template (factory:brush) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:33: warning: 'hero' names no sprite template (factory) (no template is loaded: loadFactories makes them)\n"
     "factories/FX/effects.tme:13: warning: loop names no FX template read before it (spark loop Parent): there are child, base\n"
     "factories/Sprite/sprites.tme:4: warning: missing names no FX template (piece body FX): there are loop, child, base\n"
     "factories/Sprite/sprites.tme:12: warning: nothing names no piece template (sprite hero Piece): there are body\n"
     "factories/Scripta/main.tme:65: warning: 'nothing' names no FX template (factory:fx): there are loop, child, base\n"
     "factories/Scripta/main.tme:37: warning: 'nothing' names no sprite template (factory): there are hero\n"
     "factories/Scripta/main.tme:54: warning: free does not destroy a brush that a factory template owns (b)\n"
     "factories/Scripta/main.tme:55: warning: free does not destroy a texture that a factory template owns (t)\n"
     "factories/Scripta/main.tme:57: warning: free does not destroy an fx that a factory template owns (fe)\n"
     "factories/Scripta/main.tme:69: warning: argument 1 of upload (t) is a texture, not a sprite\n"
     "factories/Scripta/main.tme:72: warning: objClass called on an object that was destroyed (in h.objClass)\n"
     "factories/Scripta/main.tme:72: warning: get called on an object that was destroyed (in h.get)\n"
     "factories/Scripta/main.tme:72: warning: 'hero' names no sprite template (factory) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:72: warning: 'hero' names no sprite template (factory:sprite) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:72: warning: 'glow' names no Brush template (factory:brush) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:18: warning: 'hero' names no sprite template (factory) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:18: warning: 'hero' names no sprite template (factory:sprite) (no template is loaded: loadFactories makes them)\n"
     "factories/Scripta/main.tme:18: warning: 'glow' names no Brush template (factory:brush) (no template is loaded: loadFactories makes them)\n"
     "factories/Texture/textures.tme:2: warning: heroimg names no texture (texture hero Source): there are SYSTEM_FONT\n"
     "factories/Texture/textures.tme:8: warning: heroimg names no texture (texture small Source): there are SYSTEM_FONT\n"
     "factories/Texture/textures.tme:13: warning: heroimg names no texture (texture copy Source): there are SYSTEM_FONT\n"
     "factories/Texture/textures.tme:17: warning: heroimg names no texture (texture gone Source): there are SYSTEM_FONT\n"},
    {"games/layers",
     "layers/Scripta/main.tme:135: warning: posX called on an object that was destroyed (in s.posX)\n"},
    {"games/natives",
     "natives/Scripta/game.tme:13: warning: new of class pane, which cannot be instantiated: its base window is none of object, game, player, actor, plugin, neural, facelist\n"},
    {"games/notice",
     "notice/Scripta/game.tme:11: warning: argument 1 of rendSetBrush (Frame) is an INTEGER, not a brush\n"
     "notice/Scripta/game.tme:12: warning: argument 1 of soundChannelStop (Frame) is an INTEGER, not a sound "
     "channel\n"},
    {"games/handles", "handles/Scripta/game.tme:87: warning: list[0] reads nothing: positions start at 1\n"},
    {"games/operators",
     "operators/Scripta/main.tme:21: warning: {'a'} + 1 is an empty ATOMS, as all arithmetic on an ATOMS\n"
     "operators/Scripta/main.tme:21: warning: ARRAY{...} * 2 is an empty ARRAY, as all arithmetic on an ARRAY\n"
     "operators/Scripta/main.tme:28: warning: x += 1 is x unchanged, as all arithmetic on an ATOM\n"
     "operators/Scripta/main.tme:52: warning: rs + 1 is an empty REFERENCES, as all arithmetic on a REFERENCES\n"
     "operators/Scripta/main.tme:52: warning: rs - rs is an empty REFERENCES, as all arithmetic on a REFERENCES\n"
     "operators/Scripta/main.tme:64: warning: flip 5 is always 5, whatever an INTEGER holds\n"
     "operators/Scripta/main.tme:65: warning: count 2.5 is always 0, whatever a FLOAT holds\n"
     "operators/Scripta/main.tme:66: warning: ^ 4 is always none, whatever an INTEGER holds\n"
     "operators/Scripta/main.tme:67: warning: noinst ^* {1} is always none, whatever an INSTANCES holds\n"
     "operators/Scripta/main.tme:77: warning: ... in 3 is always none, whatever an INTEGER holds\n"
     "operators/Scripta/main.tme:78: warning: ^ noinst is always none, whatever an INSTANCES holds\n"
     "operators/Scripta/main.tme:89: warning: new of class nosuch, which no database defines\n"
     "operators/Scripta/main.tme:111: warning: x[0] reads nothing: positions start at 1\n"
     "operators/Scripta/main.tme:111: warning: x[-1] reads nothing: positions start at 1\n"
     "operators/Scripta/main.tme:111: warning: x[-2147483648] reads nothing: positions start at 1\n"
     "operators/Scripta/main.tme:116: warning: v[0] reads nothing: positions start at 1\n"
     "operators/Scripta/main.tme:7: warning: more than 16777216 elements asked of one array: the result is empty\n"
     "operators/Scripta/main.tme:123: warning: more than 16777216 elements asked of one array: the result is empty\n"},
    {"games/players",
     "players/Scripta/game.tme:11: warning: new of class pane, which cannot be instantiated: its base window is none of object, game, player, actor, plugin, neural, facelist\n"},
    {"games/printing",
     "printing/Scripta/main.tme:13: warning: 'a' + 1 is the empty atom, as all arithmetic on an ATOM: "
     "string:make('a', 1) joins text\n"},
    {"games/texts",
     "texts/Scripta/main.tme:31: warning: rendTextRectLen reads 6 arguments, the call gives 5\n"},
    {"games/saving",
     "saves/slot.tms: warning: not an export (sys:import)\n"
     "saves/broken.tms: warning: damaged save: no version (sys:import)\n"},
};

// Guide examples that show mistakes on purpose; the examples under the
// guide's heading "When something is wrong" are skipped as well.
const std::set<std::string> skippedExamples = {
    "errors",  // shows Compiler.txt
};
const std::string mistakesHeading = "## When something is wrong";

// Long enough for the games' timed calls and reboots; most end themselves.
const std::vector<std::string> headlessLength = {"--frames", "120", "--frame-ms", "20"};
const std::vector<std::string> windowLength = {"--frames", "30"};

// The lines of standard error that name a problem: the channel's
// "FILE:LINE: warning: ...", "FILE: error: ...", "warning: ..." and its
// closing count, and the compile-error count.
std::string diagnosticLines(const std::string& err) {
    std::string found;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        bool named = line.find(": warning: ") != std::string::npos || line.find(": error: ") != std::string::npos ||
                     line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 ||
                     line.find(" compile error") != std::string::npos ||
                     line.find(" were not shown") != std::string::npos;
        if (named) found += line + "\n";
    }
    return found;
}

// A copy of a game's folder in a fresh temporary folder, removed afterwards.
struct FolderCopy {
    std::string root;
    FolderCopy(const std::string& from, const std::string& name) {
        std::string pattern = (fs::temp_directory_path() / "tolmi_clean_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        fs::copy(from, root + "/" + name, fs::copy_options::recursive);
    }
    ~FolderCopy() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

// Runs NAME/NAME.tmi of a copy of the folder; a failure names the game and
// what standard error said.
void expectCleanRun(const std::string& folder, const std::string& name, const std::string& key) {
    SCOPED_TRACE(folder);
    std::string config = name + "/" + name + ".tmi";
    ASSERT_TRUE(fs::exists(folder + "/" + name + ".tmi")) << "no " << config << ": run it, or list it as skipped";
    auto deliberate = deliberateLines.find(key);
    std::string expected = deliberate == deliberateLines.end() ? "" : deliberate->second;
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "tolmi" : "tolmi-headless");
        FolderCopy copy(folder, name);
        ASSERT_FALSE(copy.root.empty());
        std::vector<std::string> args = window ? windowLength : headlessLength;
        args.push_back(config);
        GameRun run = window ? runWindow(args, copy.root) : runHeadless(args, copy.root);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(diagnosticLines(run.err), expected) << "standard error:\n" << run.err;
    }
}

std::vector<std::string> folderNames(const std::string& parent) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The examples the guide shows under its heading on mistakes, and those
// elsewhere that show their standard error: the guide's own test checks
// what they print.
std::set<std::string> mistakeExamples() {
    std::set<std::string> names;
    std::istringstream in(readFile(guidePath));
    const std::string marker = "<!-- example: ";
    bool inside = false;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            inside = line == mistakesHeading;
            current.clear();
        }
        if (line.rfind(marker, 0) == 0) {
            std::istringstream words(line.substr(marker.size()));
            words >> current;
            if (inside) names.insert(current);
        }
        if (line == "```stderr" && !current.empty()) names.insert(current);
    }
    return names;
}

void runAllBut(const std::string& group, std::set<std::string> skipped) {
    const std::string parent = fixtureRoot + "/" + group;
    std::vector<std::string> names = folderNames(parent);
    ASSERT_FALSE(names.empty()) << parent;
    for (const std::string& name : skipped)
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end())
            << name << " is listed as skipped but is no fixture of " << parent;
    for (const std::string& name : names)
        if (!skipped.count(name)) expectCleanRun(parent + "/" + name, name, group + "/" + name);
}

TEST(CleanGames, EveryFixtureGameRunsWithoutADiagnostic) { runAllBut("games", skippedGames); }

TEST(CleanGames, EveryExampleOfTheGuideRunsWithoutADiagnostic) {
    std::set<std::string> skipped = skippedExamples;
    skipped.merge(mistakeExamples());
    runAllBut("guide", skipped);
}

TEST(CleanGames, TheDemoRunsWithoutADiagnostic) { expectCleanRun(demoFolder, "demo", "demo"); }

// What counts as a diagnostic line, so a quiet run is not quiet by mistake.
TEST(CleanGames, DiagnosticLinesAreRecognised) {
    struct Case {
        const char* err;
        const char* found;
    } cases[] = {
        {"", ""},
        {"game.tme:133: warning: no branch or built-in named rendFil\n",
         "game.tme:133: warning: no branch or built-in named rendFil\n"},
        {"brick/Sound/bonce.wav: warning: no such file (soundGetSample)\n",
         "brick/Sound/bonce.wav: warning: no such file (soundGetSample)\n"},
        {"game.tme:20: error: branch update has no end\n", "game.tme:20: error: branch update has no end\n"},
        {"warning: no site\n", "warning: no site\n"},
        {"tolmi-headless: 2 compile errors, see /g/Compiler.txt\n",
         "tolmi-headless: 2 compile errors, see /g/Compiler.txt\n"},
        {"tolmi: 7 more diagnostics were not shown\n", "tolmi: 7 more diagnostics were not shown\n"},
        {"some other line\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(diagnosticLines(c.err), c.found) << c.err;
}

}  // namespace
