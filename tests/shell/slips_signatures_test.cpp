// The arguments of every built-in and method call against the signature of
// what it calls: too few of them, or one whose conversion leaves the call
// pointless, is one warning at the line, in a branch, an eval and a branch
// of a module no class lists alike; what the conversions give a use stays
// quiet. The texts hold no blank lines, so a line number is the line's
// place in them.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "game_run_support.h"
#include "script/builtin_registry.h"
#include "script/call_signature.h"
#include "script/method_tables.h"
#include "shell/install.h"

namespace {

using namespace gamerun;

const char* const objectRecords =
    "BEGIN game GAME\n  OBJECT Scripta = game\n  INSTANCE Spr =\n  INSTANCE Tex =\n  INSTANCE Lay =\n"
    "  INSTANCE Mat =\n  INSTANCE Con =\n  INSTANCE Smp =\n  INSTANCE Any =\n  INSTANCE Mem =\n  INSTANCE Pup =\n"
    "  INTEGER Chan = 3\n  REFERENCE Pad =\nEND\n"
    "BEGIN object paddle\n  OBJECT Scripta = paddle\nEND\n";

// The members hold one class each, but Any a sprite or a layer (and none
// when the lines run); the paddle answers partsInit by a branch.
const std::string setUp =
    "branch new(e)\n  Tex = new:texture(4, 4, 'x')\n  Spr = new:sprite()\n  Lay = new:layer()\n"
    "  Mat = new:matrix()\n  Con = new:console('talk', 10, 4)\n  Any = new:sprite()\n  Any = new:layer()\n"
    "  Any = nul\n  Pad = new 'paddle'\n  Pup = new:puppet()\n";
constexpr int setUpLines = 11;

struct Line {
    const char* code;
    const char* named;  // the warning's text; null: quiet
};

// Each kind a signature reads, with a slip of its own.
const Line slips[] = {
    {"rendSetOffset('left', 2)", "argument 1 of rendSetOffset ('left') is an ATOM, not a number"},
    {"rendClear('blue')", "argument 1 of rendClear ('blue') is an ATOM, not a colour"},
    {"Q:conjugate('q')", "argument 1 of Q:conjugate ('q') is an ATOM, not a number or a vector"},
    {"rendGetTextX(12)", "argument 1 of rendGetTextX (12) is an INTEGER, not text"},
    {"sys:title(1.5)", "argument 1 of sys:title (1.5) is a FLOAT, not text"},
    {"fullname(7, 'x')", "argument 1 of fullname (7) is an INTEGER, not a name"},
    {"e:find(3)", "argument 1 of e:find (3) is an INTEGER, not a name"},
    {"sequence(1, 2, 'c')", "argument 3 of sequence ('c') is an ATOM, not a number"},
    {"rendSetTexture(Spr)", "argument 1 of rendSetTexture (Spr) is a sprite, not a texture"},
    {"rendSetBrush(Tex)", "argument 1 of rendSetBrush (Tex) is a texture, not a brush"},
    {"rendSetBrush(Spr.layer())", "argument 1 of rendSetBrush is a layer, not a brush"},
    {"soundPlay(3)", "argument 1 of soundPlay (3) is an INTEGER, not a sound sample"},
    {"Spr.copy(Tex)", "argument 1 of copy (Tex) is a texture, not a sprite"},
    {"Spr.setPos('x', 2)", "argument 1 of setPos ('x') is an ATOM, not a number"},
    // A method no class has: the nearest of the receiver's class.
    {"Spr.setPosition(1, 2)", "no branch or built-in named setPosition (setPos?)"},
    {"Lay.collisionInclude(Spr)", "argument 1 of collisionInclude (Spr) is a sprite, not a layer"},
    {"Mat.compose(Mat, 'm')", "argument 2 of compose ('m') is an ATOM, not a matrix"},
    {"Mat.add(new:texture(2, 2, 'y'))", "argument 1 of add is a texture, not a matrix"},
    {"Con.set_font('SYSTEM_FONT')", "argument 1 of set_font ('SYSTEM_FONT') is an ATOM, not a texture"},
    {"rendSetTextureFormat(Tex)", "rendSetTextureFormat reads 3 arguments, the call gives 1"},
    {"Spr.partAniPlayID(1)", "partAniPlayID reads 2 arguments, the call gives 1 (in Spr.partAniPlayID)"},
    {"Lay.collisionExclude()", "collisionExclude reads 1 argument, the call gives 0 (in Lay.collisionExclude)"},
    // Any is a sprite or a layer: only a sprite has copyOver, and every
    // class with copy or setPos wants what the call leaves out.
    {"Any.copyOver()", "copyOver reads 1 argument, the call gives 0 (in Any.copyOver)"},
    {"Any.copy()", "copy reads 1 argument, the call gives 0 (in Any.copy)"},
    {"Any.setPos(1)", "setPos reads 2 arguments, the call gives 1 (in Any.setPos)"},
};

// Forms the conversions, the defaults and the short calls give a use.
const Line valid[] = {
    {"sys:title(65)", nullptr},            // one character
    {"Con.print(65)", nullptr},
    {"rendSetOffset('', 2)", nullptr},     // the empty atom is 0
    {"string:form('', 5)", nullptr},
    {"rendText(0, 0, 'Title')", nullptr},  // a string entry's name
    {"rendFill(0, 0, 2, 2, Chan)", nullptr},
    {"sequence(1.5, 0.5, 3)", nullptr},
    {"sequence(|1 1 1 1|, 1, 2)", nullptr},
    {"rendSetBrush(0)", nullptr},          // none where an object may be absent
    {"rendSetBrush(nul)", nullptr},
    {"Spr.copy(nul)", nullptr},
    {"Spr.setLayerTop(0)", nullptr},
    {"soundPlay(Smp)", nullptr},
    {"Spr.setLayerTop()", nullptr},        // short calls that reset or take a default
    {"rendSetViewport()", nullptr},
    {"Spr.show()", nullptr},
    {"Spr.partX()", nullptr},
    {"Con.set_font()", nullptr},
    {"rendGetTexture()", nullptr},
    {"frameFPSLock()", nullptr},
    {"Spr.partAniPlayID(1, Pad)", nullptr},  // a reference names its class
    {"Spr.copy(Spr)", nullptr},
    {"Mat.copy(Mat)", nullptr},
    {"Lay.collisionInclude(Lay)", nullptr},
    {"rendSetTexture(rendGetTexture('x'))", nullptr},
    {"Any.setPos(1, 2)", nullptr},
    {"Any.copy(Mat)", nullptr},  // the classes with copy read different kinds
    {"Pad.partsInit()", nullptr},  // a script object answers by its branches
};

// The least call each entry may be given, beside the same call with one
// argument fewer: built-ins and methods, with trailing arguments the entry
// gives a use when left off (a fallback, a flag off, the z of a move, a
// time step of 0) and without. An entry whose every argument may be left
// off has no shorter call.
struct Least {
    const char* least;
    const char* fewer;  // null: none
    const char* named;  // what the shorter call gets
};

const Least leastCalls[] = {
    {"rendSetBlending()", nullptr, nullptr},  // the fallback: plain copy
    {"rendSetSampler()", nullptr, nullptr},
    {"rendSetTest()", nullptr, nullptr},
    {"rendSetSkip()", nullptr, nullptr},  // every row
    {"rendSetPassTexture()", nullptr, nullptr},  // pass 1 loses its texture
    {"musicSetLooping()", nullptr, nullptr},  // a flag left off is off
    {"rendFill(0, 0, 4, 4)", "rendFill(0, 0, 4)", "rendFill reads 4 arguments, the call gives 3"},
    {"rendSetOffset(1, 2)", "rendSetOffset(1)", "rendSetOffset reads 2 arguments, the call gives 1"},
    {"rendText(0, 0, 'Title')", "rendText(0, 0)", "rendText reads 3 arguments, the call gives 2"},
    {"rendTextRectLen(0, 0, 8, 8, 'Title', Chan)", "rendTextRectLen(0, 0, 8, 8, 'Title')",
     "rendTextRectLen reads 6 arguments, the call gives 5"},
    {"rendColor(1, 2, 3)", "rendColor(1, 2)", "rendColor reads 3 arguments, the call gives 2"},
    {"Mat.translate(10, 20)", "Mat.translate(10)", "translate reads 2 arguments, the call gives 1 (in Mat.translate)"},
    {"Mat.translateLocal(10, 20)", "Mat.translateLocal(10)",
     "translateLocal reads 2 arguments, the call gives 1 (in Mat.translateLocal)"},
    {"Pup.translate(1, 2)", "Pup.translate(1)", "translate reads 2 arguments, the call gives 1 (in Pup.translate)"},
    {"Mat.setScale(2, 2, 1)", "Mat.setScale(2, 2)", "setScale reads 3 arguments, the call gives 2 (in Mat.setScale)"},
    {"Pup.scale(2, 2, 1)", "Pup.scale(2, 2)", "scale reads 3 arguments, the call gives 2 (in Pup.scale)"},
    {"Spr.setPos(1, 2)", "Spr.setPos(1)", "setPos reads 2 arguments, the call gives 1 (in Spr.setPos)"},
    {"Spr.partSetPos(1, 2, 3)", "Spr.partSetPos(1, 2)", "partSetPos reads 3 arguments, the call gives 2 (in Spr.partSetPos)"},
    {"Lay.clear()", nullptr, nullptr},
    {"Con.set_style_bgr_color(1, 2, 3, 4, 255)", "Con.set_style_bgr_color(1, 2, 3, 4)",
     "set_style_bgr_color reads 5 arguments, the call gives 4 (in Con.set_style_bgr_color)"},
    {"Pup.update()", nullptr, nullptr},
};

struct Context {
    const char* label;
    const char* call;       // in the set-up, reaching the lines
    const char* head;       // what opens the lines
    const char* file;       // where they stand
    int firstLine;          // the line of the first of them
};

const Context contexts[] = {
    {"a branch", "lines()", "branch lines()\n", "game.tme", setUpLines + 4},
    {"an eval", "lines(0)", "eval lines(x)\n", "game.tme", setUpLines + 4},
    {"a module no class lists", "tools::lines()", "branch lines()\n", "tools.tme", 2},
};

// Runs the lines in the context and hands back what the game printed and
// what it should have printed.
std::pair<std::string, std::string> runLines(const Context& c, std::span<const Line> lines) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Object/game.tme")) << objectRecords;
    std::ofstream(game.path("mistakes/Scripta/paddle.tme")) << "branch partsInit()\nend\n";
    std::string body = c.head, expected;
    for (size_t i = 0; i < lines.size(); i++) {
        body += std::string("  ") + lines[i].code + "\n";
        if (lines[i].named)
            expected += "mistakes/Scripta/" + std::string(c.file) + ":" + std::to_string(c.firstLine + int(i)) +
                        ": warning: " + lines[i].named + "\n";
    }
    body += "end\n";
    std::string game_ = setUp + "  " + c.call + "\nend\n";
    if (std::string(c.file) == "game.tme") game_ += body;
    else std::ofstream(game.path("mistakes/Scripta/tools.tme")) << body;
    std::ofstream(game.path("mistakes/Scripta/game.tme")) << game_;
    GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_FALSE(game.exists("Compiler.txt")) << game.read("Compiler.txt");
    return {run.err, expected};
}

TEST(SlipsSignatures, EveryKindIsNamedInEveryBodyOfCode) {
    for (const Context& c : contexts) {
        auto [err, expected] = runLines(c, slips);
        EXPECT_EQ(err, expected) << c.label;
    }
}

TEST(SlipsSignatures, WhatTheConversionsGiveAUseStaysQuiet) {
    for (const Context& c : contexts) EXPECT_EQ(runLines(c, valid).first, "") << c.label;
}

TEST(SlipsSignatures, TheLeastCallIsQuietAndOneFewerIsNamed) {
    std::vector<Line> least, fewer;
    for (const Least& l : leastCalls) {
        least.push_back({l.least, nullptr});
        if (l.fewer) fewer.push_back({l.fewer, l.named});
    }
    for (const Context& c : contexts) {
        EXPECT_EQ(runLines(c, least).first, "") << c.label;
        auto [err, expected] = runLines(c, fewer);
        EXPECT_EQ(err, expected) << c.label;
    }
}

// A variable is known as the class of what a call gave it only while
// nothing may store anything else into it: a branch's untyped parameter
// aliases it, an entry writes into it, a swap, a loop, a name the code
// writes by value. A getter's object and a copy of a known variable are
// known.
TEST(SlipsSignatures, AnObjectIsKnownOnlyWhileEveryStoreTellsIt) {
    GameCopy game("mistakes");
    std::ofstream(game.path("mistakes/Object/game.tme")) << objectRecords;
    std::ofstream(game.path("mistakes/Scripta/game.tme"))
        << "branch new(e)\nend\nbranch later()\n  Spr = new:sprite()\n  INSTANCE a = new:texture(2, 2, 'a')\n"
           "  INSTANCE b = new:texture(2, 2, 'b')\n  INSTANCE c = new:texture(2, 2, 'c')\n"
           "  INSTANCE d = new:texture(2, 2, 'd')\n  INSTANCE s = new:sprite()\n  Mem = new:texture(2, 2, 'm')\n"
           "  turn(a)\n  collisionStart()\n  collisionPop(b, c)\n  v:swap(d, s)\n  lwriteln('Mem')\n"
           "  Spr.copy(a)\n  Spr.copy(b)\n  Spr.copy(c)\n  Spr.copy(d)\n  Spr.copy(Mem)\n"
           "  INSTANCE g = Spr.layer()\n  INSTANCE h = new:texture(2, 2, 'h')\n  INSTANCE k = h\n"
           "  Spr.copy(g)\n  Spr.copy(k)\nend\n"
           "branch turn(x)\n  x = new:sprite()\nend\n";
    // The branch never runs: what it holds is judged when the game is bound.
    GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0);
    const std::string tme = "mistakes/Scripta/game.tme:";
    EXPECT_EQ(run.err, tme + "24: warning: argument 1 of copy (g) is a layer, not a sprite\n" + tme +
                           "25: warning: argument 1 of copy (k) is a texture, not a sprite\n");
}

// A branch that hands a parameter it never assigns to an argument read as
// one class wants that class: a call of it that gives another is named at
// the call, in every form of call and every body it stands in. The
// paddle's and the bat's skin both hand theirs to a texture (the bat's
// through its parent's), so the name wants one.
TEST(SlipsSignatures, ABranchWantsTheClassItHandsItsParameterOnAs) {
    const std::string records = std::string(objectRecords) +
                                "BEGIN object bat\n  OBJECT Parent = paddle\n  OBJECT Scripta = @ bat\nEND\n";
    const std::string branches =
        "branch paint(INSTANCE t)\n  rendSetTexture(t)\nend\n"
        "branch paintVia(t)\n  lwriteln(t)\n  paint(t)\nend\n"
        "branch stack(INSTANCE l)\n  Spr.setLayerTop(l)\nend\n"
        // Wanted as two classes, or assigned first: nothing is known.
        "branch either(x)\n  rendSetTexture(x)\n  Spr.setLayerTop(x)\nend\n"
        "branch fresh(INSTANCE t)\n  t = Tex\n  rendSetTexture(t)\nend\n";
    const Line calls[] = {
        {"paint(Spr)", "argument 1 of paint (Spr) is a sprite, not a texture"},
        {"paintVia(Lay)", "argument 1 of paintVia (Lay) is a layer, not a texture"},
        {"stack(Tex)", "argument 1 of stack (Tex) is a texture, not a layer"},
        {"Pad.skin(Spr)", "argument 1 of skin (Spr) is a sprite, not a texture"},
        {"tools::fill(Lay)", "argument 1 of fill (Lay) is a layer, not a texture"},
        {"q:queue('paint', 10, Spr)", "argument 1 of paint (Spr) is a sprite, not a texture"},
        {"paint('wall')", "argument 1 of paint ('wall') is an ATOM, not a texture"},
        {"paint(Tex)", nullptr},
        {"paintVia(nul)", nullptr},
        {"stack(Lay)", nullptr},
        {"Pad.skin(Tex)", nullptr},
        {"either(Spr)", nullptr},
        {"fresh(Spr)", nullptr},
        {"q:queue('paint', 10, Any)", nullptr},
    };
    struct Body {
        const char* label;
        std::string head;  // what opens the calls in game.tme
        const char* tail;
        int firstLine;
    };
    // The set-up, its end and the head come first.
    const Body bodies[] = {
        {"a branch", "branch calls()\n", "end\n", setUpLines + 3},
        {"an eval", "eval calls(x)\n", "end\n", setUpLines + 3},
    };
    for (const Body& body : bodies) {
        GameCopy game("mistakes");
        std::ofstream(game.path("mistakes/Object/game.tme")) << records;
        // The paddle's members written by a computed name leave the game's known.
        std::ofstream(game.path("mistakes/Scripta/paddle.tme"))
            << "branch skin(INSTANCE t)\n  rendSetTexture(t)\nend\nbranch mark(ATOM n)\n  $.(n) = 1\nend\n";
        std::ofstream(game.path("mistakes/Scripta/bat.tme"))
            << "branch skin(INSTANCE t)\n  @.skin(t)\n  @.skin(new:sprite())\nend\n";
        std::ofstream(game.path("mistakes/Scripta/tools.tme")) << "branch fill(t)\n  rendSetTexture(t)\nend\n";
        std::string text = setUp + "end\n" + body.head, expected;
        for (size_t i = 0; i < std::size(calls); i++) {
            text += std::string("  ") + calls[i].code + "\n";
            if (calls[i].named)
                expected += "mistakes/Scripta/game.tme:" + std::to_string(body.firstLine + int(i)) +
                            ": warning: " + calls[i].named + "\n";
        }
        text += body.tail + branches;
        std::ofstream(game.path("mistakes/Scripta/game.tme")) << text;
        // The bodies never run: the calls are judged when the game is bound.
        GameRun run = runHeadless({"--frames", "2", "mistakes/mistakes.tmi"}, game.path(".."));
        EXPECT_EQ(run.status, 0) << body.label;
        EXPECT_EQ(run.err, "mistakes/Scripta/bat.tme:3: warning: argument 1 of skin is a sprite, not a texture\n" +
                               expected)
            << body.label;
    }
}

// Every signature speaks the vocabulary of script/call_signature.h.
TEST(SlipsSignatures, EverySignatureSpeaksTheVocabulary) {
    shellInstall();
    builtinLookup(0);
    const BuiltinRegistry& b = builtinRegistry;
    for (size_t i = 0; i < b.builtinNames.size(); i++) {
        const CallSignature& s = b.builtinSignatures[i];
        EXPECT_TRUE(argKindsValid(s.argKinds)) << atomName(b.builtinNames[i]) << ": " << s.argKinds;
        EXPECT_GE(s.leastArgs, 0) << atomName(b.builtinNames[i]);
    }
    const MethodRegistry& m = methodRegistry;
    for (size_t i = 0; i < m.methodNames.size(); i++) {
        const CallSignature& s = m.methodSignatures[i];
        EXPECT_TRUE(argKindsValid(s.argKinds)) << atomName(m.methodNames[i]) << ": " << s.argKinds;
        EXPECT_GE(s.leastArgs, 0) << atomName(m.methodNames[i]);
    }
}

}  // namespace
