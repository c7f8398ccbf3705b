// Slips a new author makes, each named once at its line with what was most
// likely meant: lines the compiler cannot read, misspelt keywords and type
// words, names read that are no variable, members an object lacks, modules
// no database holds, a branch or a global written twice and text outside
// any branch. Valid code of the same shapes prints nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/data/game_test_support.h"
#include "tests/script/boot_diagnostics_support.h"

namespace {

using namespace gametest;

const char* const kClasses =
    "BEGIN global VARS\n"
    "  INTEGER Lives = 3\n"
    "END\n"
    "BEGIN object hero\n"
    "  INTEGER Hp = 3\n"
    "  ATOM Name = knight\n"
    "END\n"
    "BEGIN object GAME\n"
    "  OBJECT Scripta = game other\n"
    "  INTEGER Score = 0\n"
    "END\n";

struct Slips : BootedGameTest {
    // What booting the game prints on the channel; its new branch runs.
    std::string printed(const std::string& source, const std::string& classes = kClasses) {
        GameFolder game;
        game.write("slip.tmi", "BEGIN database MAIN\nEND\n");
        game.write("slip/Object/classes.tme", classes);
        game.write("slip/Scripta/other.tme", "branch move(INTEGER dx)\nend\n");
        game.write("slip/Scripta/game.tme", source);
        return bootDiagnostics("slip");
    }
};

const std::string kFile = "slip/Scripta/game.tme:";

// The body of a new branch with two locals, as lines 2 on.
std::string inNew(const std::string& body) { return "branch new(e)\n  INTEGER n = 3\n" + body + "end\n"; }

TEST_F(Slips, EachIsNamedAtItsLineWithWhatWasMeant) {
    const struct {
        const char* body;     // lines 3 on of the new branch
        std::string printed;  // after the file name
    } cases[] = {
        // Forms of other languages and glued signs: compile errors with a hint.
        {"  INTEGER m = n-1\n", "3: error: Unrecognised syntax: a sign before a digit starts a number: write n - 1\n"},
        {"  n = n+12\n", "3: error: Unrecognised syntax: a sign before a digit starts a number: write n + 12\n"},
        {"  FLOAT f = 2.5-0.5\n",
         "3: error: Unrecognised syntax: a sign before a digit starts a number: write 2.5 - 0.5\n"},
        {"  if n != 2\n  endif\n", "3: error: Unrecognised syntax: != is no operator: write <> for not equal\n"},
        {"  if n == 1 && n < 4\n  endif\n", "3: error: Unrecognised syntax: && is no operator: write and\n"},
        {"  while n == 1 || n > 9\n  endwhile\n", "3: warning: || is no operator: write or (this reads as none)\n"},
        {"  if n == 1\n  elif n == 2\n  endif\n", "4: error: Unrecognised syntax: elif is no keyword: write elseif\n"},
        {"  retrun n\n", "3: error: Unrecognised syntax: retrun is no keyword: return?\n"},
        {"  INTGER nx = 3\n", "3: error: Unrecognised syntax: INTGER is no type (INTEGER?)\n"},
        {"  FLAOT speed\n", "3: error: Unrecognised syntax: FLAOT is no type (FLOAT?)\n"},
        {"  n = n # 2\n", "3: error: Unrecognised syntax: stray #\n"},
        {"  n = n 1\n", "3: error: Unrecognised syntax: no operator between n and 1\n"},
        {"  INTEGER = 4\n", "3: error: Unrecognised syntax: not understood from 4 on\n"},
        {"  lwriteln(n || 2))\n", "3: warning: || is no operator: write or (this reads as none)\n" + kFile +
                                      "3: error: Unrecognised syntax: || is no operator: write or\n"},
        // A glued sign in an argument list makes an argument of its own.
        {"  lwriteln(n-1)\n",
         "3: warning: -1 is an argument of its own: a sign before a digit starts a number (write n - 1)\n"},
        {"  INTEGER k = clip(n+1, 0, 9)\n",
         "3: warning: +1 is an argument of its own: a sign before a digit starts a number (write n + 1)\n"},
        // Misspelt keywords alone on their line, and text after else.
        {"  retrun\n", "3: warning: retrun is no statement: return?\n"},
        {"  while n < 5\n    n += 1\n    brek\n  endwhile\n", "5: warning: brek is no statement: break?\n"},
        {"  for INTEGER i = 1 .. 2\n    contniue\n  next\n", "4: warning: contniue is no statement: continue?\n"},
        {"  if n == 3\n    n = 1\n  ednif\n",
         "5: warning: ednif is no statement: endif?\n" + kFile +
             "6: error: Unexpected keyword: end\n" + kFile +
             "3: warning: if has no endif (ednif at line 5 is no keyword; the end at line 6 comes first)\n"},
        {"  for INTEGER i = 1 .. 2\n  nxet\n",
         "4: warning: nxet is no statement: next?\n" + kFile +
             "5: error: Unexpected keyword: end\n" + kFile +
             "3: warning: for has no next (nxet at line 4 is no keyword; the end at line 5 comes first)\n"},
        {"  if n == 1\n  else if n == 2\n  endif\n",
         "4: warning: else ignores the rest of its line: write elseif for a condition\n"},
        // Names read that are no variable; members an object lacks.
        {"  n = Scroe\n", "3: warning: no variable named Scroe (no local, parameter, member, global or constant)\n"},
        {"  lwriteln(score + 1)\n",
         "3: warning: no variable named score (no local, parameter, member, global or constant) (Score?)\n"},
        {"  if lives > 0\n  endif\n",
         "3: warning: no variable named lives (no local, parameter, member, global or constant) (Lives?)\n"},
        {"  REFERENCE Best = new 'hero'\n  n = Best.Hpp\n", "4: warning: Best.Hpp: a hero has no member Hpp\n"},
        {"  REFERENCE Best = new 'hero'\n  lwriteln(Best.name)\n",
         "4: warning: Best.name: a hero has no member name (Name?)\n"},
        {"  n = $.Scroe\n", "3: warning: $.Scroe: a GAME has no member Scroe\n"},
        {"  sfx::eat()\n", "3: warning: no module named sfx (sfx::eat)\n"},
        {"  n = MAIN:sfx::eat()\n", "3: warning: no module named MAIN:sfx (MAIN:sfx::eat)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed(inNew(c.body)), kFile + c.printed) << c.body;
}

TEST_F(Slips, WrittenTwiceOrOutsideAnyBranch) {
    const struct {
        const char* source;
        std::string printed;
    } cases[] = {
        {"branch update()\n  Score = 1\nned\n\nbranch new(e)\nend\n",
         "3: warning: ned is no statement: end?\n" + kFile + "5: error: Unexpected keyword: branch\n" + kFile +
             "1: warning: branch update has no end (ned at line 3 is no keyword; the next branch begins at line 5)\n"},
        {"branch new(e)\nend\nbranch hit()\nend\n\nbranch hit()\nend\n",
         "6: warning: branch hit again (the first is at line 3): calls on an object run this one, game::hit() the "
         "first\n"},
        {"branch new(e)\nend\nbranch hit(INTGER a)\nend\n",
         "3: warning: INTGER is no type (INTEGER?): INTGER and a are two parameters\n"},
        {"Score = 1\nbranch new(e)\nend\n", "1: warning: text outside any branch or eval is ignored\n"},
        // The line after the commented-out branch head belongs to that branch.
        {"branch new(e)\nend\n\n/* the old version\nbranch gone()\n*/\nend\n",
         "4: warning: text outside any branch or eval is ignored\n" + kFile +
             "6: warning: / has nothing on its right: it reads none there\n"},
        {"eval half(INTEGER v) v / 2\nbranch new(e)\nend\n",
         "1: error: Unrecognised syntax: an eval's parameters take no type\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed(c.source), kFile + c.printed) << c.source;

    std::string twice = std::string(kClasses) +
                        "BEGIN global MORE\n  INTEGER Lives = 5\nEND\n"
                        "BEGIN global CONST\n  INTEGER Lives = 9\n  INTEGER Top = 1\n  INTEGER Top = 2\nEND\n";
    EXPECT_EQ(printed("branch new(e)\nend\n", twice),
              "slip/Object/classes.tme:13: warning: global Lives declared again (the first, at line 2, counts)\n"
              "slip/Object/classes.tme:18: warning: constant Top declared again (the first, at line 17, counts)\n");
}

// The same shapes written right: signs with blanks or after an operator,
// declared names, members declared at run time or reached by value, module
// calls that something answers, an else alone, a keyword-like name that is
// a variable.
TEST_F(Slips, ValidCodeOfTheSameShapesIsQuiet) {
    const char* const source =
        "// a comment before the first branch\n"
        "branch new(e)\n"
        "  INTEGER n = 3\n"
        "  n = n - 1\n"
        "  n = -1\n"
        "  n = n * -1\n"
        "  lwriteln(n, -1, +2, n - 1, 1 -2)\n"
        "  INTEGERS list = {1 -2 +3}\n"
        "  if n <> 2 and n == 1 or n > 4\n"
        "  elseif n == 2\n"
        "  else\n"
        "  endif\n"
        "  INTEGER nest = 1\n"
        "  nest\n"
        "  Score = Score + Lives\n"
        "  REFERENCE Best = new 'hero'\n"
        "  n = Best.Hp + Best.('Hpp')\n"
        "  INTEGER $.Mine = 1\n"
        "  n = $.Mine + Mine\n"
        "  other::move(1)\n"
        "  game::helper()\n"
        "  for INTEGER i = 1 .. 2\n"
        "    continue\n"
        "  next\n"
        "end\n"
        "\n"
        "branch helper()\n"
        "  return 1\n"
        "end\n"
        "branch pair(a b)\n"
        "end\n";
    EXPECT_EQ(printed(source), "");
}

}  // namespace
