// Mistakes a script makes while it runs: each is one warning at the file and
// line of the call, once per site, and the game runs on as before. The
// scripts below hold no blank lines, so a line number is the line's place
// in the text.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;
namespace fs = std::filesystem;

// The "mistakes" fixture with its GAME script replaced: the game's "new"
// branch holds the body, and more branches may follow.
GameRun runMistake(const std::string& body, const std::string& after = "") {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Scripta/game.tme")) << "branch new(e)\n" << body << "end\n" << after;
    GameRun run = runHeadless({"--frames", "3", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_FALSE(game.exists("Compiler.txt")) << game.read("Compiler.txt");
    return run;
}

const std::string at = "mistakes/Scripta/game.tme:";

TEST(RunWarnings, EachMistakeNamesItsFileLineAndWhatWasWanted) {
    struct Case {
        const char* label;
        const char* body;
        const char* after;
        std::string expected;
    };
    const Case cases[] = {
        {"a method the sprite lacks", "  Spr = new:sprite()\n  Spr.spin()\n", "",
         at + "3: warning: no method named spin for sprite (in Spr.spin)\n"},
        {"a method the script class lacks", "  Pad = new 'paddle'\n  Pad.jump()\n", "",
         at + "3: warning: no method named jump for paddle (in Pad.jump)\n"},
        {"a branch of another class called on self", "  hit()\n", "",
         at + "2: warning: no method named hit for GAME\n"},
        {"a call on a freed sprite, by a local", "  INSTANCE s = new:sprite()\n  free(s)\n  s.posX()\n", "",
         at + "4: warning: posX called on an object that was destroyed (in s.posX)\n"},
        {"a call on a freed sprite, by a parameter", "  Spr = new:sprite()\n  hide(Spr)\n",
         "branch hide(INSTANCE a)\n  free(a)\n  a.show(0)\nend\n",
         at + "7: warning: show called on an object that was destroyed (in a.show)\n"},
        {"free of a console", "  Con = new:console('talk', 10, 4)\n  free(Con)\n", "",
         at + "3: warning: free does not destroy a console (Con)\n"},
        {"free of a console after a script object whose free branch calls",
         "  Pad = new 'paddle'\n  Con = new:console('talk', 10, 4)\n  free(Pad, Con)\n", "",
         at + "4: warning: free does not destroy a console (Con)\n"},
        {"free of a texture", "  INSTANCE t = new:texture(4, 4, 'x')\n  free(t)\n", "",
         at + "3: warning: free keeps a texture, dropping only its pixels (t)\n"},
        {"new of a class nobody defines", "  Pad = new 'padd'\n", "",
         at + "2: warning: new of class padd, which no database defines (paddle?)\n"},
        {"new of a class whose base makes no object", "  Pad = new 'hud'\n", "",
         at + "2: warning: new of class hud, which cannot be instantiated: its base window is none of object, "
              "game, player, actor, plugin, neural, facelist\n"},
        {"an INTEGER for a sound channel", "  Chan = 7\n  soundChannelStop(Chan)\n", "",
         at + "3: warning: argument 1 of soundChannelStop (Chan) is an INTEGER, not a sound channel\n"},
        {"an INTEGER 0 is the null handle", "  Spr = new:sprite()\n  Spr.setLayerTop(0)\n  soundChannelStop(0)\n"
         "  rendSetBrush(0)\n", "", ""},
        {"an object for an input device number", "  Spr = new:sprite()\n  inputDeviceKeys(Spr)\n", "",
         at + "3: warning: argument 1 of inputDeviceKeys (Spr) is a sprite, not an input device number\n"},
        {"a none or destroyed object for an input device number, which reads 0",
         "  inputDeviceKeys(Spr)\n  INSTANCE s = new:sprite()\n  free(s)\n  inputDeviceJoystick(s)\n"
         "  INTEGER k = inputDevice('keyboard')\n  inputDeviceKeyName(1, Pad)\n  inputDeviceKeys(k)\n"
         "  inputDeviceKeys(nul)\n  inputDeviceKeys(0)\n", "",
         at + "2: warning: argument 1 of inputDeviceKeys (Spr) is an INSTANCE, not an input device number\n" + at +
             "5: warning: argument 1 of inputDeviceJoystick (s) is an INSTANCE, not an input device number\n" + at +
             "7: warning: argument 2 of inputDeviceKeyName (Pad) is a REFERENCE, not an input device number\n"},
        {"a member an object lacks, unless its members were named at run time",
         "  Pad = new 'paddle'\n  lwriteln(Pad.Bonus)\n  REFERENCE q = new 'paddle'\n  p:name(q, 1, atom('Bo', 'nus'))\n"
         "  lwriteln(q.Bonus, q.Bo_nus)\n", "",
         at + "3: warning: Pad.Bonus: a paddle has no member Bonus\n"},
        {"a texture for a brush", "  Tex = new:texture(4, 4, 'x')\n  rendSetBrush(Tex)\n", "",
         at + "3: warning: argument 1 of rendSetBrush (Tex) is a texture, not a brush\n"},
        {"a texture for a layer, in a method",
         "  Tex = new:texture(4, 4, 'x')\n  Spr = new:sprite()\n  Spr.setLayerTop(Tex)\n", "",
         at + "4: warning: argument 1 of setLayerTop (Tex) is a texture, not a layer\n"},
        {"a snapshot while the game boots", "  sys:snapshot('quick')\n", "",
         at + "2: warning: sys:snapshot of quick holds no main instance: the game is still booting\n"},
        {"a mistake in update, every frame, at two sites", "  Spr = new:sprite()\n",
         "branch update()\n  Spr.spin()\n  Spr.spin()\nend\n",
         at + "5: warning: no method named spin for sprite (in Spr.spin)\n" + at +
             "6: warning: no method named spin for sprite (in Spr.spin)\n"},
        {"what games do on purpose stays quiet",
         "  REFERENCE q\n  q.hit()\n  Pad.hit()\n  (nul).hit()\n  @.spin()\n  soundChannelStop(nul)\n"
         "  free(nul)\n  Pad = new 'paddle'\n  Pad.hit()\n  INTEGER h = eval({})\n"
         "  e:compile(h, ARRAY{1})\n  e:link($, 'spin', h)\n  spin()\n",
         "branch update()\n  sys:snapshot('later')\nend\n", ""},
    };
    for (const Case& c : cases) {
        GameRun run = runMistake(c.body, c.after);
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.err, c.expected) << c.label;
    }
}

// A hosted built-in's least count comes with the row that answers it, under
// the name scripts call; a call that leaves off only arguments whose absence
// means something (a reset, a default, none) stays quiet.
TEST(RunWarnings, HostedBuiltinsCountTheArgumentsTheyNeed) {
    struct Case {
        const char* body;
        std::string expected;
    };
    const Case cases[] = {
        {"  rendFill(0, 0, 10)\n", at + "2: warning: rendFill reads 4 arguments, the call gives 3\n"},
        {"  INSTANCE t = new:texture(4)\n", at + "2: warning: new:texture reads 2 arguments, the call gives 1\n"},
        {"  INSTANCE c = new:console('talk')\n", at + "2: warning: new:console reads 3 arguments, the call gives 1\n"},
        {"  INSTANCE f = new:font()\n", at + "2: warning: new:font reads 1 argument, the call gives 0\n"},
        {"  INTEGER n = 3\n  INTEGER h = rendTextRectLen(0, 0, 9, 9, 'ab')\n",
         at + "3: warning: rendTextRectLen reads 6 arguments, the call gives 5\n"},
        {"  rendObject($, 0)\n", at + "2: warning: rendObject reads 3 arguments, the call gives 2\n"},
        {"  rendSetCoords()\n", at + "2: warning: rendSetCoords reads 1 argument, the call gives 0\n"},
        {"  sys:title()\n", at + "2: warning: sys:title reads 1 argument, the call gives 0\n"},
        {"  soundPlayAt(0, 1.0)\n", at + "2: warning: soundPlayAt reads 4 arguments, the call gives 2\n"},
        {"  rendSetShape()\n  rendSetViewport(0, 0, 8)\n  rendSetTexture()\n  frameFPSLock()\n"
         "  INSTANCE a = new:area()\n  busySignalSetup()\n  collisionPop()\n"
         "  rendParticleSelect()\n  rendParticleSelect(0)\n  lopen()\n  musicGoTo()\n",
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runMistake(c.body).err, c.expected) << c.body;
}

// A line that did not compile is named by its error alone, not again by
// what it does when it runs.
TEST(RunWarnings, ALineWithACompileErrorGetsNoFollowOnWarning) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Scripta/game.tme")) << "branch new(e)\n  lopen('runs/first')\nend\n";
    GameRun run = runHeadless({"--frames", "3", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(at + "2: error: "), std::string::npos) << run.err;
}

// The warning changes nothing: the call still gives none and the script
// goes on to its next line.
TEST(RunWarnings, TheScriptRunsOnAsBefore) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Scripta/game.tme"))
        << "branch new(e)\n  lopen('run')\n  Spr = new:sprite()\n  lwriteln(Spr.spin(), 'on')\n"
           "  soundChannelStop(Chan)\n  lwriteln(new 'padd', 'on')\nend\n";
    GameRun run = runHeadless({"--frames", "3", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(game.read("run.txt"), " on \nnul on \n");
    EXPECT_NE(run.err, "");
}

// Code loaded compiled has no lines: the text stands alone.
TEST(RunWarnings, LoadedCodeNamesTheMistakeWithoutALine) {
    GameCopy game("packed");
    std::ofstream(game.path("packed.tmi")) << "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\nEND\n";
    GameRun built = runHeadless({"--frames", "3", "packed/packed.tmi"}, game.path(".."));
    ASSERT_EQ(built.status, 0) << built.err;
    // The game calls a branch of a database these runs do not install: the
    // source is named when the game is bound, the loaded code when it runs.
    EXPECT_NE(built.err.find("packed/Scripta/game.tme:16: warning: no branch or built-in named value\n"),
              std::string::npos)
        << built.err;
    fs::remove_all(game.path("packed"));
    fs::remove_all(game.path("extra"));
    fs::remove(game.path("packed.tmi"));
    GameRun run = runHeadless({"--frames", "3", "packed/packed.tmd"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "warning: no method named value for GAME\n");
}
}  // namespace
