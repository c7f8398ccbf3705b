// Slips in what a game hands the engine by name or by count: settings keys
// the engine does not read, key names no device has, keywords no brush
// knows, branch calls with the wrong number of arguments. Each is one
// warning at the line that holds it; the game runs on as before. The texts
// below hold no blank lines, so a line number is the line's place in them.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

const std::string mainRow = "BEGIN database MAIN\n  ATOM Save = saves\nEND\n";

// The "mistakes" fixture with its configuration after the MAIN row and its
// GAME script replaced, run for three frames in the window program (the
// command sets are built there) on SDL's dummy drivers.
GameRun runSlip(const std::string& settings, const std::string& script) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes.tmi")) << mainRow << settings;
    std::ofstream(game.path("mistakes/Scripta/game.tme")) << script;
    GameRun run = runWindow({"--frames", "3", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_FALSE(game.exists("Compiler.txt")) << game.read("Compiler.txt");
    return run;
}

struct Slip {
    const char* label;
    std::string settings;
    std::string script;
    std::string expected;
};

void expectSlips(const std::vector<Slip>& slips) {
    for (const Slip& s : slips) {
        GameRun run = runSlip(s.settings, s.script.empty() ? "branch new(e)\nend\n" : s.script);
        EXPECT_EQ(run.status, 0) << s.label;
        EXPECT_EQ(run.err, s.expected) << s.label;
    }
}

const std::string tmi = "mistakes.tmi:";
const std::string tme = "mistakes/Scripta/game.tme:";

TEST(SlipsInputs, SettingsKeysAndKeyNamesAreNamedAtTheirLine) {
    expectSlips({
        {"a misspelt window key", "BEGIN settings VISUAL\n  INTEGER ScreenWdith = 320\n  INTEGER ScreenY = 200\nEND\n", "",
         tmi + "5: warning: VISUAL has no key ScreenWdith: ScreenX?\n"},
        {"a key of another reader of the same group", "BEGIN settings VISUAL\n  INTEGER TextureShfit = 1\nEND\n", "",
         tmi + "5: warning: VISUAL has no key TextureShfit: TextureShift?\n"},
        {"wrong case", "BEGIN settings PLUMBEX\n  INTEGER fixedFrameTime = 20\nEND\n", "",
         tmi + "5: warning: PLUMBEX has no key fixedFrameTime: FixedFrameTime?\n"},
        {"a key far from any", "BEGIN settings SOUND\n  INTEGER Volume = 3\nEND\n", "",
         tmi + "5: warning: SOUND has no key Volume (its keys: Disable)\n"},
        {"a window key in the wrong group", "BEGIN settings DISPLAY\n  INTEGER FullScreen = 0\nEND\n", "",
         tmi + "5: warning: DISPLAY has no key FullScreen (its keys: HardwareScreen, HardwareScale)\n"},
        {"key names no key has", "BEGIN settings COMMANDS\n  ATOM Left = LEFTT\n  ATOMS Fire = SPACE ESCAPEE\nEND\n",
         "", tmi + "5: warning: LEFTT is no input of the keyboard (COMMANDS Left): LEFT?\n" + tmi +
                 "6: warning: ESCAPEE is no input of the keyboard (COMMANDS Fire): ESCAPE?\n"},
        // The configuration is read over itself: the later group gives the keys, and the first is named lost.
        {"a group given twice", "BEGIN settings COMMANDS\n  ATOM Left = LEFTT\nEND\n"
         "BEGIN settings COMMANDS\n  ATOM Jump = UPP\nEND\n",
         "", tmi + "7: warning: settings COMMANDS given again: its keys replace those of the first, at line 4\n" +
                 tmi + "8: warning: UPP is no input of the keyboard (COMMANDS Jump): UP?\n"},
        {"a direction key of the keyboard axis", "BEGIN settings JOYSTICK\n  ATOM LEFT = A\n  ATOM UP = WW\nEND\n", "",
         tmi + "6: warning: WW is no input of the keyboard (JOYSTICK UP): W?\n"},
        {"what games write stays quiet",
         "BEGIN settings VISUAL\n  INTEGER ScreenX = 320\n  INTEGER ScreenY = 200\n  INTEGER FullScreen = 0\n"
         "  VECTOR SpriteScale = |1 1 1 1|\n  INTEGER TextureShift = 0\nEND\n"
         "BEGIN settings PLUMBEX\n  INTEGER RndSeed = 3\n  INTEGER FixedFrameTime = 20\nEND\n"
         "BEGIN settings DISPLAY\n  INTEGER HardwareScale = 1\nEND\n"
         "BEGIN settings COMMANDS\n  ATOM Left = LEFT\n  ATOMS Fire = SPACE RETURN\n  INTEGER Up = 273\nEND\n"
         "BEGIN settings JOYSTICK\n  ATOM LEFT = A\n  ATOM RIGHT = D\nEND\n"
         "BEGIN settings HIGHSCORE\n  INTEGER Bset = 3\nEND\n",
         "branch new(e)\n  INTEGER b = ini:read('HIGHSCORE', 'Bset', 0)\nend\n", ""},
    });
}

TEST(SlipsInputs, LiteralNamesABuiltInDoesNotKnowAreNamedAtTheCall) {
    expectSlips({
        {"key names for the keyboard", "",
         "branch new(e)\n  INTEGER k = inputDevice('keyboard')\n  inputDeviceKeyCode('ESCAPEE', k)\n"
         "  inputDeviceKeyCode('space', k)\n  inputDeviceKeyCode('Zqx9', k)\nend\n",
         tme + "3: warning: 'ESCAPEE' is no input of the keyboard (inputDeviceKeyCode): ESCAPE?\n" + tme +
             "4: warning: 'space' is no input of the keyboard (inputDeviceKeyCode): SPACE?\n" + tme +
             "5: warning: 'Zqx9' is no input of the keyboard (inputDeviceKeyCode)\n"},
        {"brush keywords, each list", "",
         "branch new(e)\n  rendSetBlending('alpah')\n  rendSetSampler('lin3')\n  rendSetMapper('wrpa')\n"
         "  rendSetRenderer('textrue')\n  rendSetTest('lesss')\nend\n",
         tme + "2: warning: 'alpah' is no blend mode (rendSetBlending): alpha?\n" + tme +
             "3: warning: 'lin3' is no sampler (rendSetSampler): lin?\n" + tme +
             "4: warning: 'wrpa' is no mapper (rendSetMapper): wrap?\n" + tme +
             "5: warning: 'textrue' is no renderer (rendSetRenderer): texture?\n" + tme +
             "6: warning: 'lesss' is no brush test (rendSetTest): less?\n"},
        {"the default by another word, a computed name and a probe stay quiet", "",
         "branch new(e)\n  rendSetBlending('none')\n  rendSetBlending('add')\n  rendSetRenderer(0)\n"
         "  ATOM m = 'alpah'\n  rendSetBlending(m)\n  INTEGER k = inputDevice('keyboard')\n"
         "  inputDeviceKeyCode(m, k)\n  inputDeviceKeyCode('LEFT', k)\nend\n",
         ""},
    });
}

// The GAME script with the paddle's and the tools' modules beside it; paddle
// answers hit() with no parameter.
TEST(SlipsInputs, BranchCallsGiveTheArgumentsTheBranchTakes) {
    const std::string branches =
        "branch hit(INTEGER damage, b)\nend\nbranch t2(INTEGER a, INTEGER b)\nend\n"
        "branch d(INTEGER a, INTEGER b = 2)\nend\nbranch all()\n  INTEGERS a = &\nend\n";
    expectSlips({
        {"too few, on self, plain and by $", "",
         "branch new(e)\n  hit(3)\n  t2(1)\n  $.t2(1)\nend\n" + branches,
         tme + "2: warning: branch hit wants 2 arguments, the call gives 1\n" + tme +
             "3: warning: branch t2 wants 2 arguments, the call gives 1\n" + tme +
             "4: warning: branch t2 wants 2 arguments, the call gives 1\n"},
        {"too many, on self, through a reference and through a module", "",
         "branch new(e)\n  t2(1, 2, 3)\n  Pad = new 'paddle'\n  Pad.hit(1, 2, 3)\n  tools::spin(4)\n"
         "  $.d(1, 2, 3)\nend\n" + branches,
         tme + "2: warning: branch t2 takes 2 arguments, the call gives 3\n" + tme +
             "4: warning: branch hit takes 2 arguments, the call gives 3\n" + tme +
             "5: warning: branch spin takes 0 arguments, the call gives 1\n" + tme +
             "6: warning: branch d takes 2 arguments, the call gives 3\n"},
        {"a default left off and an argument list stay quiet, too few without the default is named", "",
         "branch new(e)\n  d(1)\n  d(1, 2)\n  all()\n  all(1, 2, 3, 4)\n  Pad = new 'paddle'\n  Pad.hit()\n"
         "  Pad.hit(1, 2)\n  tools::jump()\n  d()\nend\n" + branches,
         tme + "10: warning: branch d wants 1 argument, the call gives 0\n"},
    });
}

// A call on self that the site found before runs its branch at once; the
// site is still the one a warning inside names, so each recursion's cut at
// the depth guard is named at its own line.
TEST(SlipsInputs, AWarmedCallOnSelfNamesItsOwnLine) {
    const std::string recursions = "branch f(INTEGER n)\n  if n > 0\n    f(n - 1)\n  endif\nend\n"
                                   "branch h(INTEGER n)\n  if n > 0\n    h(n - 1)\n  endif\nend\n";
    const std::string cut = ": warning: calls nested deeper than 4000 or past the native stack: the call yields none\n";
    expectSlips({
        {"two recursions warmed, then cut", "",
         "branch new(e)\n  f(10)\n  h(10)\n  f(5000)\n  h(5000)\nend\n" + recursions,
         tme + "9" + cut + tme + "14" + cut},
    });
}

// Literals, globals and members of self whose type is known when the game
// is bound (literals, typed locals and parameters, globals, members of
// self); Chan is an INTEGER member of GAME, Best a global ATOM.
TEST(SlipsInputs, PlainValuesOfAKindTheBuiltInCannotUseAreNamed) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Object/game.tme"), std::ios::app)
        << "BEGIN global scores\n  ATOM Best = top\n  INTEGERS Name = 65 66\nEND\n";
    std::ofstream(game.path("mistakes/Scripta/game.tme"))
        << "branch new(e)\n  rendFill(0, 0, 'width', 32, Chan)\n  rendClear('green')\n  rendText(4, 16, Chan)\n"
           "  soundPlay('eat')\n  rendSetOffset(Best, 2.5)\n  sys:title(2.5)\n  rendLine(1, 2, 3, 4, 5, 'red')\n"
           "  rendTextRect(0, 0, 9, 9, 1.5)\n"
           // what the conversions give a meaning stays quiet
           "  rendText(4, 16, 'Title')\n  rendText(4, 16, Name)\n  rendText(Chan, 2.5, Best)\n  rendClear(0)\n"
           "  rendFill(0, 0, 2, 2, Chan)\n  INTEGER c = 4\n  rendClear(c)\n"
           // locals and typed parameters
           "  ATOM w = 'wide'\n  rendFill(0, 0, w, 2)\n  say(1, 2)\nend\n"
           "branch say(INTEGER n, m)\n  rendText(0, 0, n)\n  rendText(0, 0, m)\nend\n";
    GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, tme + "2: warning: argument 3 of rendFill ('width') is an ATOM, not a number\n" + tme +
                           "3: warning: argument 1 of rendClear ('green') is an ATOM, not a colour\n" + tme +
                           "4: warning: argument 3 of rendText (Chan) is an INTEGER, not text\n" + tme +
                           "5: warning: argument 1 of soundPlay ('eat') is an ATOM, not a sound sample\n" + tme +
                           "6: warning: argument 1 of rendSetOffset (Best) is an ATOM, not a number\n" + tme +
                           "7: warning: argument 1 of sys:title (2.5) is a FLOAT, not text\n" + tme +
                           "8: warning: argument 6 of rendLine ('red') is an ATOM, not a colour\n" + tme +
                           "9: warning: argument 5 of rendTextRect (1.5) is a FLOAT, not text\n" + tme +
                           "18: warning: argument 3 of rendFill (w) is an ATOM, not a number\n" + tme +
                           "22: warning: argument 3 of rendText (n) is an INTEGER, not text\n");
}

// A module runs on the objects of the classes listing it and of those whose
// code calls it as a module: a member's type is known where they all agree.
// Chan is an INTEGER of GAME and an ATOM of lister.
TEST(SlipsInputs, AModuleCalledFromAnotherClassIsJudgedByTheTypesOfItsCallers) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Object/game.tme"), std::ios::app)
        << "BEGIN object lister\n  OBJECT Scripta = shown counted\n  ATOM Chan = three\nEND\n";
    std::ofstream(game.path("mistakes/Scripta/game.tme"))
        << "branch new(e)\n  shown::show()\n  helper::draw()\n  counted::fill()\nend\n";
    std::ofstream(game.path("mistakes/Scripta/shown.tme")) << "branch show()\n  rendText(0, 0, Chan)\nend\n";
    std::ofstream(game.path("mistakes/Scripta/counted.tme")) << "branch fill()\n  rendFill(0, 0, Chan, 2)\nend\n";
    std::ofstream(game.path("mistakes/Scripta/helper.tme")) << "branch draw()\n  rendText(0, 0, Chan)\nend\n";
    GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "mistakes/Scripta/helper.tme:2: warning: argument 3 of rendText (Chan) is an INTEGER, not text\n");
}

TEST(SlipsInputs, WhatIsNamedLaterIsNamedAtItsLine) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Object/game.tme"), std::ios::app)
        // The fixture's file holds 14 lines.
        << "BEGIN objetc crate\nEND\nBEGIN menu pause\nEND\n";
    std::ofstream(game.path("mistakes/Scripta/game.tme"))
        << "branch new(e)\n  lopen('run')\n  lwriteln(count string:load('Titel'))\nend\n";
    GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "mistakes/Object/game.tme:15: warning: objetc is no base type (class crate): object?\n"
                       "mistakes/Object/game.tme:17: warning: menu is no base type (class pause): the base types are "
                       "object, game, player, actor, plugin, neural, facelist, window\n" +
                           tme + "3: warning: no string entry #Titel in the txt files of mistakes/String (string:load)\n");
    EXPECT_EQ(game.read("run.txt"), "0 \n");

    // The databases a configuration names, at the first of them.
    std::ofstream(game.path("mistakes.tmi")) << "; two databases, neither MAIN\nBEGIN database GAME\nEND\n"
                                                "BEGIN database EXTRA\nEND\n";
    GameRun none = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_NE(none.status, 0);
    EXPECT_EQ(none.err, tmi + "2: warning: no MAIN database to install among GAME, EXTRA\n"
                              "tolmi-headless: no MAIN database: mistakes/mistakes.tmi\n");
}

}  // namespace
