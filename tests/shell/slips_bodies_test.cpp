// Every body of code a game holds gets the same checks: a branch of a class,
// an eval, a branch of a helper module no class lists (called as m::f()), a
// branch reached by a timed call alone and a branch that overrides one of its
// parent class's modules. Each slip below is written into one of them and
// named at its line, found when the game is bound or while it runs; each
// call form (a branch, an eval, a module branch, a timed call, a call one
// module further down, a call through a reference) has its count checked.
// The same game written right prints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game_run_support.h"

namespace {

using namespace gamerun;

// Each body holds a line "  @NAME@" where a row writes its slip; the line
// stays blank otherwise. Pet is a bird; describe is answered in animal's
// module and overridden in bird's.
const GameFiles kGame = {
    {"bodies.tmi",
     "BEGIN database MAIN\nEND\n"
     "BEGIN settings COMMANDS\n  ATOM Fire = SPACE\nEND\n"},
    {"bodies/Object/classes.tme",
     "BEGIN game GAME\n  OBJECT Scripta = game\n  INTEGER Score = 0\n  REFERENCE Pet =\nEND\n"
     "BEGIN object animal\n  OBJECT Scripta = animal\n  INTEGER Legs = 4\nEND\n"
     "BEGIN object bird\n  OBJECT Parent = animal\n  OBJECT Scripta = @ bird\nEND\n"
     "BEGIN global vars\n  INTEGER Lives = 3\nEND\nBEGIN global CONST\n  INTEGER MaxLives = 5\nEND\n"},
    {"bodies/Scripta/animal.tme",
     "branch describe(INTEGER n)\n  return Legs + n\nend\n"},
    {"bodies/Scripta/bird.tme",
     "branch describe(INTEGER n)\n  @OVERRIDE@\n  return @.describe(n)\nend\n"},
    {"bodies/Scripta/tools.tme",
     "branch help(INTEGER n)\n  @HELPER@\n  return n + Score\nend\n"
     "branch add(INTEGER a, INTEGER b)\n  return a + b\nend\n"},
    {"bodies/Scripta/game.tme",
     "eval twice(n)\n  @EVAL@\n  n * 2\nend\n"
     "branch new(e)\n"
     "  lopen('bodies')\n"
     "  ATOM command = 'Fire'\n"
     "  Pet = new 'bird'\n"
     "  @BRANCH@\n"
     "  lwriteln(twice(1), tools::help(1), Pet.describe(1))\n"
     "  q:queue('later', 0, 1)\n"
     "end\n"
     "branch later(INTEGER n)\n  @TIMED@\n  lwriteln('timed', n)\n  sys:shutdown()\n  return 0\nend\n"},
};

struct Place {
    const char* marker;
    const char* file;
};

const Place kBranch{"@BRANCH@", "bodies/Scripta/game.tme"};
const Place kEval{"@EVAL@", "bodies/Scripta/game.tme"};
const Place kHelper{"@HELPER@", "bodies/Scripta/tools.tme"};
const Place kTimed{"@TIMED@", "bodies/Scripta/game.tme"};
const Place kOverride{"@OVERRIDE@", "bodies/Scripta/bird.tme"};
const Place kPlaces[] = {kBranch, kEval, kHelper, kTimed, kOverride};

// The line a marker stands on in its file.
int markerLine(const Place& place) {
    for (const auto& [name, text] : kGame) {
        size_t at = text.find(place.marker);
        if (name == place.file && at != std::string::npos)
            return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
    }
    return 0;
}

// The game's folder holds its configuration; diagnostics name files from
// there. Its log says how far it ran.
std::string runGame(const GameFiles& files, std::string* log = nullptr) {
    GameFolder game({});
    for (const auto& [name, text] : files) game.write("bodies/" + name, text);
    GameRun run = runHeadless({"--frames", "3", "--frame-ms", "20", "bodies/bodies.tmi"}, game.root);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(game.exists("bodies/Compiler.txt")) << game.read("bodies/Compiler.txt");
    if (log) *log = game.read("bodies/bodies.txt");
    return run.err;
}

// The game with the slip at the place and every other marker blank, run
// for three frames of 20 ms: the timed call runs in the first.
std::string runWith(const Place& place, const std::string& slip) {
    GameFiles files = kGame;
    for (auto& [name, text] : files)
        for (const Place& p : kPlaces) {
            size_t at = text.find(p.marker);
            if (at != std::string::npos)
                text.replace(at, strlen(p.marker), name == place.file && p.marker == place.marker ? slip : "");
        }
    return runGame(files);
}

std::string warningAt(const Place& place, const std::string& text) {
    return std::string(place.file) + ":" + std::to_string(markerLine(place)) + ": warning: " + text + "\n";
}

// Score is a member of GAME, which runs every body but the bird's.
const std::string kNoScroe = "no variable named Scroe (no local, parameter, member, global or constant)@NEAR@";

// Each rule crossed with each body: the slip, and what the place's self is.
TEST(SlipsBodies, EveryRuleHoldsInEveryBody) {
    const struct {
        const char* rule;
        std::string slip;
        std::string printed;  // "@SELF@" stands for what self is there, "@NEAR@" for the hint to Score
    } rules[] = {
        {"a name read that nothing declares", "lwriteln(Scroe)", kNoScroe},
        {"a name written that nothing declares", "Scroe = 1", kNoScroe},
        {"a member self lacks", "lwriteln($.Scroe)", "$.Scroe: @SELF@ has no member Scroe"},
        {"too few arguments to a module branch", "tools::add(1)", "branch add wants 2 arguments, the call gives 1"},
        {"too many arguments to a module branch", "tools::add(1, 2, 3)",
         "branch add takes 2 arguments, the call gives 3"},
        {"too few arguments to a built-in", "clip(5, 1)", "clip reads 3 arguments, the call gives 2"},
        {"an argument of a kind the built-in cannot use", "musicSetVolume('loud')",
         "argument 1 of musicSetVolume ('loud') is an ATOM, not a number"},
        {"a command read as a name", "lwriteln(Fire)",
         "no variable named Fire (no local, parameter, member, global or constant): the command Fire arrives as "
         "the ATOM 'Fire'"},
    };
    for (const auto& r : rules)
        for (const Place& place : kPlaces) {
            std::string printed = r.printed;
            size_t self = printed.find("@SELF@");
            if (self != std::string::npos) printed.replace(self, 6, place.marker == kOverride.marker ? "a bird" : "a GAME");
            size_t near = printed.find("@NEAR@");
            if (near != std::string::npos)
                printed.replace(near, 6, place.marker == kOverride.marker ? "" : " (Score?)");
            EXPECT_EQ(runWith(place, "  " + r.slip), warningAt(place, printed)) << r.rule << " in " << place.marker;
        }
}

// A name nothing declares is given the nearest of the names in scope where
// it stands: the body's locals and parameters, the members of the classes
// running it (a bird's own and its parent's), globals and constants. A name
// in scope elsewhere only is no hint.
TEST(SlipsBodies, TheNearestNameInScopeIsTheHintInEveryBody) {
    const struct {
        const char* kind;
        const char* slip;
        const char* name;
        // The hint at each place, in the order of kPlaces: branch, eval,
        // helper, timed, override; empty for none.
        const char* hints[5];
    } names[] = {
        {"a global", "lwriteln(Lifes)", "Lifes", {"Lives", "Lives", "Lives", "Lives", "Lives"}},
        {"a constant", "lwriteln(MaxLifes)", "MaxLifes", {"MaxLives", "MaxLives", "MaxLives", "MaxLives", "MaxLives"}},
        {"a parameter", "lwriteln(nn * 2)", "nn", {"", "n", "n", "n", "n"}},
        {"a local", "lwriteln(comand)", "comand", {"command", "", "", "", ""}},
        {"a member of the class running the body", "Pett = 2", "Pett", {"Pet", "Pet", "Pet", "Pet", ""}},
        {"a member the class inherits", "lwriteln(Lgs * Legs)", "Lgs", {"", "", "", "", "Legs"}},
    };
    const std::string none = " (no local, parameter, member, global or constant)";
    for (const auto& n : names)
        for (size_t k = 0; k < std::size(kPlaces); k++) {
            const Place& place = kPlaces[k];
            std::string hint = *n.hints[k] ? std::string(" (") + n.hints[k] + "?)" : "";
            std::string printed = warningAt(place, "no variable named " + std::string(n.name) + none + hint);
            EXPECT_EQ(runWith(place, std::string("  ") + n.slip), printed) << n.kind << " in " << place.marker;
        }
}

// The count of every form of call, each written where it may stand.
TEST(SlipsBodies, EveryCallFormHasItsCountChecked) {
    const struct {
        Place place;
        const char* slip;
        const char* printed;
    } calls[] = {
        {kBranch, "twice()", "eval twice wants 1 argument, the call gives 0"},
        {kBranch, "twice(1, 2)", "eval twice takes 1 argument, the call gives 2"},
        {kHelper, "twice(1, 2)", "eval twice takes 1 argument, the call gives 2"},
        {kBranch, "later()", "branch later wants 1 argument, the call gives 0"},
        {kBranch, "lwriteln('later', later(1, 2))", "branch later takes 1 argument, the call gives 2"},
        {kBranch, "q:queue('later', 0)", "branch later wants 1 argument, q:queue gives 0"},
        {kBranch, "q:queue(7, 'later', 0, 1, 2)", "branch later takes 1 argument, q:queue gives 2"},
        {kBranch, "q:queue(Pet, 'describe', 50)", "branch describe wants 1 argument, q:queue gives 0"},
        {kEval, "q:queue($, 'later', 50, 1, 2)", "branch later takes 1 argument, q:queue gives 2"},
        {kBranch, "q:queue('latre', 0, 1)", "no branch named latre (q:queue): later?"},
        {kBranch, "q:unqueue(Pet, 'describ')", "no branch named describ (q:unqueue): describe?"},
        {kHelper, "q:queue('zzz', 0)", "no branch named zzz (q:queue)"},
        {kEval, "tols::help(1)", "no module named tols (tols::help): tools?"},
        {kTimed, "pet::describe(1)", "no module named pet (pet::describe)"},
        {kBranch, "q:queue(7, 'later')", "q:queue gives no delay after later: nothing is queued"},
        {kOverride, "@.describe()", "branch describe wants 1 argument, the call gives 0"},
        {kOverride, "@.describe(1, 2)", "branch describe takes 1 argument, the call gives 2"},
        {kOverride, "@.help(1)", "no branch help in the modules before bird (@.help)"},
        {kBranch, "Pet.describe()", "branch describe wants 1 argument, the call gives 0"},
        {kTimed, "Pet.describe(1, 2)", "branch describe takes 1 argument, the call gives 2"},
        {kEval, "tools::help()", "branch help wants 1 argument, the call gives 0"},
    };
    for (const auto& c : calls)
        EXPECT_EQ(runWith(c.place, std::string("  ") + c.slip), warningAt(c.place, c.printed)) << c.slip;
}

// Forms each body may hold that the language gives a meaning: an eval's
// parameters and self's members, a helper reading its caller's members,
// timed calls on targets, by tag or by a computed name, evals reading "&",
// names linked (by a computed name: any quoted one may be) or declared at run
// time, a later module's branch taking more
// than the one it overrides, a catch-all module, a command compared as an
// ATOM.
TEST(SlipsBodies, ValidFormsInEveryBodyAreQuiet) {
    GameFiles files = kGame;
    auto put = [&files](const Place& place, const std::string& lines) {
        for (auto& [name, text] : files)
            if (name == place.file) text.replace(text.find(place.marker), strlen(place.marker), lines);
    };
    put(kEval, "n + Score + count3(1, 2, 3, 4)");
    put(kBranch,
        "lwriteln(twice(2), count3(), command == 'Fire', 'Fire' in {'Fire'})\n"
        "  q:queue(Pet, 'describe', 50, 1)\n  q:queue($, 7, 'later', 50, 1)\n"
        "  ATOM message = 'later'\n  q:queue(message, 50, 1, 2, 3)\n  q:unqueue(0, 'describe')\n"
        "  q:pause('bird', 'describe')\n  INTEGER h = eval({'x'})\n  e:compile(h, ARRAY{'x'})\n"
        "  e:link($, 'linked', h)\n  lwriteln(linked(1, 2), any::thing(1, 2, 3))\n"
        "  pdeclare($, 1, 'Later')\n  Later = 4\n  Pet.fly(1, 2)\n"
        "  ATOM renamed = 'describe'\n  e:link(Pet, renamed, h)\n  Pet.describe(1, 2, 3)");
    put(kHelper, "Score += n\n  lwriteln(twice(n), tools::add(n, 1))");
    put(kTimed, "Score = n + twice(n)");
    put(kOverride, "fly(1, 2)");
    files.push_back({"bodies/Scripta/any.tme", "branch ?()\n  return count &\nend\n"});
    files.push_back({"bodies/Scripta/counts.tme", "eval count3() count &\n"});
    for (auto& [name, text] : files) {
        if (name == "bodies/Object/classes.tme")
            text.replace(text.find("OBJECT Scripta = game"), 21, "OBJECT Scripta = game counts");
        if (name == "bodies/Scripta/animal.tme") text += "branch fly(INTEGER a)\n  return a\nend\n";
        if (name == "bodies/Scripta/bird.tme") text += "branch fly(INTEGER a, INTEGER b)\n  return @.fly(a)\nend\n";
    }
    for (auto& [name, text] : files)
        for (const Place& p : kPlaces)
            if (size_t at = text.find(p.marker); at != std::string::npos) text.replace(at, strlen(p.marker), "");
    std::string log;
    EXPECT_EQ(runGame(files, &log), "");
    EXPECT_EQ(log, "4 0 1 1 \n1 3 \n2 2 \n2 2 1 \ntimed 1 \n");
}

}  // namespace
