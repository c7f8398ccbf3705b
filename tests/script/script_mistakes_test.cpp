// Mistakes in a game's scripts, each named on the diagnostics channel with
// its file and source line: compile errors, warnings of the compiler, and
// warnings of the checks made once every module and class is built.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics.h"
#include "data/database.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/value.h"
#include "tests/data/game_test_support.h"
#include "tests/script/boot_diagnostics_support.h"
#include "tests/script/module_list_support.h"

namespace {

using namespace gametest;

// The entry class lists both modules; "other" holds branches the game's
// module may call.
const char* const kClasses =
    "BEGIN object GAME\n"
    "  OBJECT Scripta = game other\n"
    "  INTEGER Score = 0\n"
    "END\n"
    "BEGIN object hero\n"
    "  OBJECT Parent = GAME\n"
    "  INTEGER Hp = 3\n"
    "END\n"
    "BEGIN global VARS\n"
    "  INTEGER Lives = 3\n"
    "END\n";

const char* const kOther =
    "branch move(INTEGER dx)\n"
    "end\n"
    "branch place(INTEGER x, INTEGER y = 1)\n"
    "end\n";

struct Mistakes : BootedGameTest {
    // What booting a game with this module source prints on the channel.
    std::string diagnostics(const std::string& source) {
        GameFolder game;
        game.write("mist.tmi", "BEGIN database MAIN\nEND\n");
        game.write("mist/Object/classes.tme", kClasses);
        game.write("mist/Scripta/other.tme", kOther);
        game.write("mist/Scripta/game.tme", source);
        return bootDiagnostics("mist");
    }
};

const char* const kFile = "mist/Scripta/game.tme:";

TEST_F(Mistakes, EachIsNamedAtItsSourceLine) {
    const struct {
        const char* source;
        const char* printed;  // after the file name
    } cases[] = {
        // Names nothing answers, and names that are no variable.
        {"branch new(e)\n\n  rendFil(1, 2, 3, 4)\nend\n", "3: warning: no branch or built-in named rendFil (rendFill?)\n"},
        {"branch new(e)\n  Scroe += 10\nend\n",
         "2: warning: no variable named Scroe (no local, parameter, member, global or constant) (Score?)\n"},
        {"branch new(e)\n  Hpp = 1\nend\n",
         "2: warning: no variable named Hpp (no local, parameter, member, global or constant) (Hp?)\n"},
        // Too few arguments for a built-in or a branch.
        {"branch new(e)\n  INTEGER x = clip(5, 1)\nend\n", "2: warning: clip reads 3 arguments, the call gives 2\n"},
        {"branch new(e)\n  VECTOR q = Q:mul(|0 0 0 1|)\nend\n",
         "2: warning: Q:mul reads 2 arguments, the call gives 1\n"},  // a renamed row keeps its count
        {"branch new(e)\n  INTEGERS s = string:form('~')\nend\n",
         "2: warning: string:form reads 2 arguments, the call gives 1\n"},
        {"branch new(e)\n  VECTOR v = xform2(|1 0 0 1|)\nend\n",
         "2: warning: xform2 reads 2 arguments, the call gives 1\n"},
        {"branch new(e)\n  move()\nend\n", "2: warning: branch move wants 1 argument, the call gives 0\n"},
        {"branch new(e)\n  $.place()\nend\n", "2: warning: branch place wants 1 argument, the call gives 0\n"},
        // Conditions, unclosed blocks and statements that do nothing.
        {"branch new(e)\n  if Score = 1\n  endif\nend\n",
         "2: warning: = assigns where a condition is expected (== compares)\n"},
        {"branch new(e)\n  if Score == 1\n    Score = 2\nend\n",
         "4: error: Unexpected keyword: end\nmist/Scripta/game.tme:2: warning: if has no endif (the end at line 4 comes "
         "first)\n"},
        {"branch update()\n  Score = 1\n\nbranch render()\nend\n",
         "4: error: Unexpected keyword: branch\nmist/Scripta/game.tme:1: warning: branch update has no end (the next "
         "branch begins at line 4)\n"},
        {"branch new(e)\n  for INTEGER i = 1 .. 3\n",
         "2: warning: for has no next (the file ends first)\nmist/Scripta/game.tme:1: warning: branch new has no end "
         "(the file ends first)\n"},
        {"branch new(e)\n  interrupt\nend\n", "2: warning: interrupt does nothing\n"},
        {"compiler array last\nbranch new(e)\nend\n", "1: warning: a compiler line outside a branch does nothing\n"},
        // Brackets and quotes: compile errors in every context.
        {"branch new(e)\n  INTEGER x = clip(Score, 1, 2\nend\n", "2: error: Unclosed (\n"},
        {"branch new(e)\n  INTEGER x = (Score + 1\nend\n", "2: error: Unclosed (\n"},
        {"branch new(e)\n  INTEGERS k = {1, 2\nend\n", "2: error: Unclosed {\n"},
        {"branch new(e)\n  INTEGER x = Score[1\nend\n", "2: error: Unclosed [\n"},
        {"branch f(INTEGER a\nend\n", "1: error: Unclosed (\n"},
        {"branch new(e)\n  lwriteln('c', 'x y', 'd')\nend\n", "2: error: Quoted text is not one atom: 'x y'\n"},
        {"branch new(e)\n  ATOM a = 'a.b'\nend\n", "2: error: Quoted text is not one atom: 'a.b'\n"},
        {"branch new(e)\n  ATOM a = 'open\nend\n", "2: error: Unclosed ': 'open\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnostics(c.source), kFile + std::string(c.printed)) << c.source;
}

// Names reached by value, declared at run time, given by the class, a
// parent, a global or another module, and calls that spread or count their
// arguments: none of them is a mistake.
TEST_F(Mistakes, CorrectCodeIsNotFlagged) {
    const char* const source =
        "branch new(e)\n"
        "  Score = 1\n"
        "  Hp = 2\n"
        "  Lives += 1\n"
        "  INTEGER Extra = 0\n"
        "  Extra = 3\n"
        "  INTEGER n = 0\n"
        "  n += 1\n"
        "  pdeclare($, 1, 'Later')\n"
        "  Later = 4\n"
        "  move(1)\n"
        "  place(1)\n"
        "  other::place(2)\n"
        "  INTEGER h = eval({'x'})\n"
        "  e:compile(h, ARRAY{'x'})\n"
        "  e:link($, 'linked', h)\n"
        "  linked(2)\n"
        "  ATOM name = 'move'\n"
        "  $.(name)(1)\n"
        "  many()\n"
        "  clip(5, 1, 2)\n"
        "  if n == 1 and Score <> 2\n"
        "  endif\n"
        "  while n < 3\n"
        "    n += 1\n"
        "  endwhile\n"
        "  lwriteln('a', '+', '', 'MAIN:GAME', {'x', 'y'})\n"
        "end\n"
        "branch many(x)\n"
        "  return count &\n"
        "end\n";
    EXPECT_EQ(diagnostics(source), "");
}

}  // namespace
