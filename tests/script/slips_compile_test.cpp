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
        {"  n = n # 2\n", "3: error: Unrecognised syntax: # begins no comment: a comment begins with //\n"},
        {"  n = n 1\n", "3: error: Unrecognised syntax: no operator between n and 1\n"},
        {"  # the count\n", "3: error: Unrecognised syntax: # begins no comment: a comment begins with //\n"},
        {"  n = n > 1 ? 2 : 3\n", "3: error: Unrecognised syntax: ? : is no operator: write an if with an else\n"},
        {"  def twice(v)\n", "3: error: Unrecognised syntax: def is no keyword: branch?\n"},
        {"  function twice(v)\n", "3: error: Unrecognised syntax: function is no keyword: branch?\n"},
        // A step of another language, alone or read.
        {"  n++\n", "3: warning: ++ has nothing on its right: it reads none there (write n += 1)\n"},
        {"  n--\n", "3: warning: -- has nothing on its right: it reads none there (write n -= 1)\n"},
        {"  lwriteln(Score++)\n", "3: warning: ++ has nothing on its right: it reads none there (write Score += 1)\n"},
        {"  n = n -\n", "3: warning: - has nothing on its right: it reads none there\n"},
        // Literals of other languages, read as names.
        {"  n = true\n", "3: warning: no variable named true (no local, parameter, member, global or constant) (1?)\n"},
        {"  if n == False\n  endif\n",
         "3: warning: no variable named False (no local, parameter, member, global or constant) (0?)\n"},
        {"  lwriteln(nil, n)\n",
         "3: warning: no variable named nil (no local, parameter, member, global or constant) (''?)\n"},
        {"  REFERENCE Best = new 'heor'\n", "3: warning: new of class heor, which no database defines (hero?)\n"},
        {"  REFERENCE Best = new 'dragon'\n", "3: warning: new of class dragon, which no database defines\n"},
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
        {"  n = Scroe\n",
         "3: warning: no variable named Scroe (no local, parameter, member, global or constant) (Score?)\n"},
        {"  lwriteln(score + 1)\n",
         "3: warning: no variable named score (no local, parameter, member, global or constant) (Score?)\n"},
        {"  if lives > 0\n  endif\n",
         "3: warning: no variable named lives (no local, parameter, member, global or constant) (Lives?)\n"},
        {"  REFERENCE Best = new 'hero'\n  n = Best.Hpp\n", "4: warning: Best.Hpp: a hero has no member Hpp\n"},
        {"  REFERENCE Best = new 'hero'\n  lwriteln(Best.name)\n",
         "4: warning: Best.name: a hero has no member name (Name?)\n"},
        {"  n = $.Scroe\n", "3: warning: $.Scroe: a GAME has no member Scroe\n"},
        {"  sfx::eat()\n", "3: warning: no module named sfx (sfx::eat)\n"},
        {"  othr::move(1)\n", "3: warning: no module named othr (othr::move): other?\n"},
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
        "  n = n - -n\n"
        "  n = - -n\n"
        "  lwriteln('#', '?', n) // a # in a comment\n"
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

namespace {

using namespace gametest;

// A game whose every kind of code body holds the slip under test: a branch
// of the entry class, an eval, a branch of a module no class lists (called
// as helper::f), a branch reached by a timed call and the arguments of that
// call (its branch takes any number), and a branch that overrides its
// parent's (bird over animal).
const char* const kContextClasses =
    "BEGIN game GAME\n"
    "  OBJECT Scripta = game\n"
    "  ATOM Label = top\n"
    "END\n"
    "BEGIN object animal\n"
    "  OBJECT Scripta = animal\n"
    "END\n"
    "BEGIN object bird\n"
    "  OBJECT Parent = animal\n"
    "  OBJECT Scripta = @ bird\n"
    "END\n"
    "BEGIN global VARS\n"
    "  INTEGER Lives = 3\n"
    "END\n";

const char* const kCallsEveryBody =
    "branch new(e)\n  helper::f(3)\n  REFERENCE b = new 'bird'\n  b.describe(3)\nend\n";

// Where the lines of a slip go: into which file, wrapped how, and the line
// the first of them lands on. An argument slip is given to a call.
struct CodeContext {
    const char* name;
    const char* file;  // in the game's Scripta folder
    std::string head;  // the file up to the slip
    std::string tail;  // the file after it
    const char* call;  // what an argument slip is handed to
    int line;
};

const CodeContext kBodies[] = {
    {"branch", "game.tme", "branch new(e)\n  INTEGER n = 3\n", "end\n", "lwriteln", 3},
    {"eval", "game.tme", "eval probe(n)\n", "end\nbranch new(e)\n  lwriteln(probe(3))\nend\n", "lwriteln", 2},
    {"helper module", "helper.tme", "branch f(INTEGER n)\n", "end\n", "lwriteln", 2},
    {"timed call", "game.tme", "branch new(e)\n  q:queue('later', 10, 3)\nend\nbranch later(INTEGER n)\n", "end\n",
     "lwriteln", 5},
    {"timed call arguments", "game.tme", "branch new(e)\n  INTEGER n = 3\n", "end\nbranch later()\n  count &\nend\n",
     "q:queue('later', 10, ", 3},
    {"override", "bird.tme", "branch describe(INTEGER n)\n", "  @.describe(n)\nend\n", "lwriteln", 2},
};

// The game with every body valid.
void writeRulesGame(const GameFolder& game) {
    game.write("rules.tmi", "BEGIN database MAIN\nEND\n");
    game.write("rules/Object/classes.tme", kContextClasses);
    game.write("rules/Scripta/game.tme", kCallsEveryBody);
    game.write("rules/Scripta/helper.tme", "branch f(INTEGER n)\nend\n");
    game.write("rules/Scripta/animal.tme", "branch describe(INTEGER n)\nend\n");
    game.write("rules/Scripta/bird.tme", "branch describe(INTEGER n)\n  @.describe(n)\nend\n");
}

struct SlipRules : BootedGameTest {
    // What booting the game prints with the context's file holding the lines.
    std::string printed(const CodeContext& c, const std::string& lines) {
        GameFolder game;
        writeRulesGame(game);
        game.write(std::string("rules/Scripta/") + c.file, c.head + lines + c.tail);
        return bootDiagnostics("rules");
    }
    // What booting the game prints with files added or replaced.
    std::string printedWith(const std::vector<std::pair<std::string, std::string>>& files) {
        GameFolder game;
        writeRulesGame(game);
        for (const auto& [file, text] : files) game.write(file, text);
        return bootDiagnostics("rules");
    }
    // The line that hands an argument slip to the context's call.
    static std::string argumentLine(const CodeContext& c, const std::string& argument) {
        std::string call = c.call;
        return "  " + call + (call.back() == ' ' ? "" : "(") + argument + ")\n";
    }
    // An argument slip handed to the context's call.
    std::string printedArgument(const CodeContext& c, const std::string& argument) {
        return printed(c, argumentLine(c, argument));
    }
    // The context's file holding the lines, beside a file of more records.
    std::string printedBeside(const CodeContext& c, const std::string& lines, const std::string& records) {
        return printedWith({{std::string("rules/Scripta/") + c.file, c.head + lines + c.tail},
                            {"rules/Object/more.tme", records}});
    }
    // The lines at the context's line (plus offset), in order.
    static std::string at(const CodeContext& c, const std::vector<std::string>& texts, int offset = 0) {
        std::string out;
        for (const std::string& t : texts)
            out += "rules/Scripta/" + std::string(c.file) + ":" + std::to_string(c.line + offset) + ": warning: " + t +
                   "\n";
        return out;
    }
};

TEST_F(SlipRules, AGluedSignIsNamedInEveryListOfEveryBody) {
    const struct {
        const char* argument;
        std::vector<std::string> named;
    } slips[] = {
        {"clip(n-1, 0, 9)", {"-1 is an argument of its own: a sign before a digit starts a number (write n - 1)"}},
        {"2-1", {"-1 is an argument of its own: a sign before a digit starts a number (write 2 - 1)"}},
        {"n +2.5", {"+2.5 is an argument of its own: a sign before a digit starts a number (write n + 2.5)"}},
        {"(n)-1", {"-1 is an argument of its own: a sign before a digit starts a number (write (...) - 1)"}},
        {"INTEGERS{n-1, 4}", {"-1 is an element of its own: a sign before a digit starts a number (write n - 1)"}},
        {"{5-1}",
         {"-1 is an element of its own: a sign before a digit starts a number (a literal does not compute: write 5 -1 "
          "for two elements)"}},
        {"|160-10 100|",
         {"-10 is a component of its own: a sign before a digit starts a number (a literal does not compute: write "
          "160 -10 for two components)"}},
    };
    // Numbers in a row, signs after an operator or a blank before a number.
    const char* const valid[] = {"n - 1, 1 -2, -3", "{1 -2 +3}, |1 -2|, INTEGERS{1 -2}", "clip(n, -1, +9), n * -1"};
    for (const CodeContext& c : kBodies) {
        for (const auto& s : slips)
            EXPECT_EQ(printedArgument(c, s.argument), at(c, s.named)) << c.name << ": " << s.argument;
        for (const char* v : valid) EXPECT_EQ(printedArgument(c, v), "") << c.name << ": " << v;
    }
}

TEST_F(SlipRules, ArithmeticOnAnAtomIsNamedInEveryBody) {
    const struct {
        const char* argument;
        std::vector<std::string> named;
    } slips[] = {
        {"'score' + Lives",
         {"'score' + Lives is the empty atom, as all arithmetic on an ATOM: string:make('score', Lives) joins text"}},
        {"'x' * Lives", {"'x' * Lives is the empty atom, as all arithmetic on an ATOM"}},
        {"'level' + (n + 1)",
         {"'level' + ... is the empty atom, as all arithmetic on an ATOM: string:make('level', ...) joins text"}},
    };
    const char* const valid[] = {"string:make('score', Lives), atom('level', n)", "Lives + 1, 'a' == 'b', n - 1"};
    for (const CodeContext& c : kBodies) {
        for (const auto& s : slips)
            EXPECT_EQ(printedArgument(c, s.argument), at(c, s.named)) << c.name << ": " << s.argument;
        for (const char* v : valid) EXPECT_EQ(printedArgument(c, v), "") << c.name << ": " << v;
    }
    // Operands whose type the code declares: a typed local, a global, a
    // member of the class.
    const CodeContext& branch = kBodies[0];
    EXPECT_EQ(printed(branch, "  ATOM w = 'x'\n  lwriteln(w + n, Label - 1)\n"),
              at(branch,
                 {"w + n is the empty atom, as all arithmetic on an ATOM: string:make(w, n) joins text",
                  "Label - 1 is the empty atom, as all arithmetic on an ATOM"},
                 1));
}

// Globals of every kind an operator may be given, for bodies that have no
// typed locals of their own.
const char* const kTypedGlobals =
    "BEGIN global KINDS\n  REFERENCES Crowd = a\n  ATOMS Tags = a b\n  INTEGERS Marks = 1 2 3\n"
    "  VECTOR Aim = |1 2 3 4|\n  ATOM Word = w\nEND\n";

TEST_F(SlipRules, AnOperatorGivenWhatHoldsNoNumbersIsNamedInEveryBody) {
    const struct {
        const char* argument;
        std::vector<std::string> named;
    } slips[] = {
        {"len Crowd", {"len Crowd is no length: a REFERENCES holds no numbers (count Crowd?)"}},
        {"lensqr(Tags)", {"lensqr Tags is no length: an ATOMS holds no numbers (count Tags?)"}},
        {"len Word", {"len Word is no length: an ATOM holds no numbers"}},
        // Literals and casts tell their type as a declaration does.
        {"len({'a', 'b'}), {'a'} * 2",
         {"len {'a', 'b'} is no length: an ATOMS holds no numbers (count {'a', 'b'}?)",
          "{'a'} * 2 is an empty ATOMS, as all arithmetic on an ATOMS"}},
        {"len ATOMS{Word}", {"len ATOMS{...} is no length: an ATOMS holds no numbers (count ATOMS{...}?)"}},
        {"sin Word, - Tags", {"sin Word is Word unchanged: an ATOM holds no numbers",
                              "- Tags is Tags unchanged: an ATOMS holds no numbers"}},
        {"Crowd + 1", {"Crowd + 1 is an empty REFERENCES, as all arithmetic on a REFERENCES"}},
        {"Tags max Marks", {"Tags max Marks is an empty ATOMS, as all arithmetic on an ATOMS"}},
        {"Word / 2", {"Word / 2 is the empty atom, as all arithmetic on an ATOM"}},
        {"Tags dot Aim", {"Tags dot Aim is no product: an ATOMS holds no numbers"}},
        {"Aim ** Crowd", {"Aim ** Crowd is no product: a REFERENCES holds no numbers"}},
        {"Lives cross 2", {"Lives cross 2 is no product: the cross product of two numbers is the zero vector"}},
        // The container operators on what holds no elements, or none they order.
        {"count 7, flip Word",
         {"count 7 is always 0, whatever an INTEGER holds", "flip Word is always Word, whatever an ATOM holds"}},
        {"minin Tags, ^ Aim",
         {"minin Tags is always none, whatever an ATOMS holds", "^ Aim is always none, whatever a VECTOR holds"}},
        {"1 in Lives, Word scan Word",
         {"1 in Lives is always none, whatever an INTEGER holds", "Word scan Word is always none, whatever an ATOM holds"}},
    };
    // Numbers, vectors and numeric arrays, and the counting of names.
    const char* const valid[] = {"len Marks, len Aim, lensqr Lives, len 3, len({1, 2}), len FLOATS{Lives}, {1.5} * 2",
                                 "count Crowd, count Tags, sin Lives, abs Marks",
                                 "Marks + 1, Aim * 2, Marks max 2, Lives min 2, Word == 'w'",
                                 "Aim cross |0 1 0 0|, Aim dot Aim, Lives dot 2, Marks ** Marks",
                                 "count Marks, flip Tags, minin Marks, last Crowd, ^ Tags, 'a' in Tags, Tags ^+ Word"};
    for (const CodeContext& c : kBodies) {
        auto withGlobals = [&](const std::string& a) { return printedBeside(c, argumentLine(c, a), kTypedGlobals); };
        for (const auto& s : slips) EXPECT_EQ(withGlobals(s.argument), at(c, s.named)) << c.name << ": " << s.argument;
        for (const char* v : valid) EXPECT_EQ(withGlobals(v), "") << c.name << ": " << v;
    }
    // A compound step leaves its left as it is; a typed local and a member
    // of the class tell the type as well as a global.
    const CodeContext& branch = kBodies[0];
    EXPECT_EQ(printedWith({{"rules/Scripta/game.tme", branch.head +
                                                          "  REFERENCES pack\n  pack += 1\n  Label *= 2\n"
                                                          "  lwriteln(len pack, sqrt Label)\n" + branch.tail}}),
              at(branch, {"pack += 1 is pack unchanged, as all arithmetic on a REFERENCES"}, 1) +
                  at(branch, {"Label *= 2 is Label unchanged, as all arithmetic on an ATOM"}, 2) +
                  at(branch,
                     {"len pack is no length: a REFERENCES holds no numbers (count pack?)",
                      "sqrt Label is Label unchanged: an ATOM holds no numbers"},
                     3));
}

TEST_F(SlipRules, AScalarUsedAsAnArrayIsNamedAtItsDeclarationInEveryBody) {
    // Word is the sixth line of the records file.
    const char* const slips[] = {"Word[2]", "delete(Word, 1)", "insert(Word, 'b'), Word[1]"};
    // Arrays, a vector's components, and what the array built-ins read only.
    const char* const valid[] = {"Marks[1], Aim[2], delete(Marks), insert(Tags, 'b')", "sort(Lives), sum(Aim)"};
    for (const CodeContext& c : kBodies) {
        auto withGlobals = [&](const std::string& a) { return printedBeside(c, argumentLine(c, a), kTypedGlobals); };
        std::string named = "rules/Object/more.tme:6: warning: Word is an ATOM, used as an array at Scripta/" +
                            std::string(c.file) + ":" + std::to_string(c.line) + ": ATOMS?\n";
        for (const char* slip : slips) EXPECT_EQ(withGlobals(slip), named) << c.name << ": " << slip;
        for (const char* v : valid) EXPECT_EQ(withGlobals(v), "") << c.name << ": " << v;
        // A count is named at its line too, as always 0.
        EXPECT_EQ(withGlobals("count Word"), at(c, {"count Word is always 0, whatever an ATOM holds"}) + named)
            << c.name;
    }
    // Locals and members, given an array by a literal, a cast or a module
    // branch that returns one; a REFERENCE reads members by position.
    const CodeContext& branch = kBodies[0];
    EXPECT_EQ(printedWith({{"rules/Scripta/game.tme",
                            branch.head +
                                "  INTEGER d\n  d = deal::cards()\n  ATOM a = ATOMS{'x'}\n  REFERENCE r\n"
                                "  lwriteln(r[1], Label[2])\n  FLOAT f = deal::one()\n" + branch.tail},
                           {"rules/Scripta/deal.tme",
                            "branch cards()\n  return {1, 2}\nend\nbranch one()\n  return 1.5\nend\n"}}),
              "rules/Object/classes.tme:3: warning: Label is an ATOM, used as an array at Scripta/game.tme:7: "
              "ATOMS?\n" +
                  at(branch, {"d is an INTEGER, used as an array at line 4: INTEGERS?"}) +
                  at(branch, {"a is an ATOM, used as an array at line 5: ATOMS?"}, 2));
}

TEST_F(SlipRules, APositionBelowTheFirstIsNamedInEveryBody) {
    const struct {
        const char* argument;
        std::vector<std::string> named;
    } slips[] = {
        {"Marks[0], Tags[-1]",
         {"Marks[0] reads nothing: positions start at 1", "Tags[-1] reads nothing: positions start at 1"}},
        {"Aim[0.5]", {"Aim[0.5] reads nothing: positions start at 1"}},
        {"Tags[rand(0, count Tags - 1)]",
         {"Tags[rand(0, ...)] reads nothing when rand(0, ...) is 0: positions start at 1 (rand(1, count Tags)?)"}},
        {"Marks[rand(count Marks)]", {"Marks[rand(...)] reads nothing when rand(...) is 0: positions start at 1"}},
        {"Crowd[rand(Lives, -2)]",
         {"Crowd[rand(..., -2)] reads nothing when rand(..., -2) is -2: positions start at 1"}},
    };
    // Positions from 1, a position the code computes, a pick of an element.
    const char* const valid[] = {"Marks[1], Tags[count Tags], Aim[4], Marks[Lives]",
                                 "Marks[rand(1, count Marks)], Tags[rand(2, 1)], rand(Marks), Marks[Lives - 1]"};
    // A loop from 0, up or down: each subscript by the variable, at the
    // lines after the for.
    const struct {
        const char* lines;
        std::vector<int> at;
    } loops[] = {
        {"  for INTEGER i = 0 .. count Marks - 1\n    lwriteln(Marks[i], Marks[i + 1])\n  next\n", {1}},
        {"  for INTEGER i = 3 .. 0\n    if Marks[i] > 1\n      Marks[i] = 1\n    endif\n  next\n", {1, 2}},
    };
    const char* const validLoops[] = {
        "  for INTEGER i = 1 .. count Marks\n    lwriteln(Marks[i])\n  next\n",
        "  for INTEGER i = 0 .. 2\n    if i > 0\n      lwriteln(Marks[i])\n    endif\n  next\n",
        "  for INTEGER i = 0 .. 2\n    i += 1\n    lwriteln(Marks[i])\n  next\n",
    };
    for (const CodeContext& c : kBodies) {
        auto withGlobals = [&](const std::string& lines) { return printedBeside(c, lines, kTypedGlobals); };
        auto argument = [&](const std::string& a) { return withGlobals(argumentLine(c, a)); };
        for (const auto& s : slips) EXPECT_EQ(argument(s.argument), at(c, s.named)) << c.name << ": " << s.argument;
        for (const char* v : valid) EXPECT_EQ(argument(v), "") << c.name << ": " << v;
        if (std::string(c.name) == "eval" || std::string(c.name) == "timed call arguments") continue;  // no statements
        for (const auto& l : loops) {
            std::string named;
            for (int offset : l.at) named += at(c, {"Marks[i] reads nothing when i is 0: positions start at 1"}, offset);
            EXPECT_EQ(withGlobals(l.lines), named) << c.name << ": " << l.lines;
        }
        for (const char* v : validLoops) EXPECT_EQ(withGlobals(v), "") << c.name << ": " << v;
    }
}

TEST_F(SlipRules, AnUntypedLoopVariableIsNamedOnceAtItsFor) {
    const struct {
        const char* lines;
        std::string named;
    } slips[] = {
        {"  for i = 1 .. n\n    lwriteln(i, i + 1)\n  next\n", "the loop variable i needs a type: write for INTEGER i"},
        {"  for k = seqi(1, n)\n    lwriteln(k)\n  next\n", "the loop variable k needs a type: write for INTEGER k"},
        {"  for each = {1, 2}\n    lwriteln(each)\n  next\n",
         "the loop variable each needs a type: write the type of its elements before it"},
    };
    // A typed loop variable, and a loop over a global.
    const char* const valid[] = {"  for INTEGER i = 1 .. n\n    lwriteln(i)\n  next\n",
                                 "  for Lives = 1 .. n\n    lwriteln(Lives)\n  next\n"};
    for (const CodeContext& c : kBodies) {
        if (std::string(c.name) == "eval" || std::string(c.name) == "timed call arguments") continue;  // no statements
        for (const auto& s : slips) EXPECT_EQ(printed(c, s.lines), at(c, {s.named})) << c.name << ": " << s.lines;
        for (const char* v : valid) EXPECT_EQ(printed(c, v), "") << c.name << ": " << v;
    }
}

// Every kind of record file: the class and global records of the Object
// folder, a template cluster's records, and the configuration's settings
// groups (the engine's and the game's own) and database rows.
TEST_F(SlipRules, AScalarRowOfManyValuesIsNamedInEveryRecordFile) {
    const struct {
        const char* file;
        std::string text;
        std::string named;  // after the file name
    } cases[] = {
        {"rules/Object/more.tme", "BEGIN object crate\n  INTEGER X = 10 9 8\n  FLOAT Speed = 1.5\n= 2.5\nEND\n",
         "2: warning: INTEGER X keeps the first of its 3 values: an INTEGER holds one (INTEGERS holds a list)\n"
         "rules/Object/more.tme:3: warning: FLOAT Speed keeps the first of its 2 values: a FLOAT holds one (FLOATS "
         "holds a list)\n"},
        {"rules/Object/more.tme", "BEGIN global EXTRA\n  ATOM Title = Big Game\n  VECTOR Home = |1 2| |3 4|\nEND\n",
         "2: warning: ATOM Title keeps the first of its 2 values: an ATOM holds one (ATOMS holds a list)\n"
         "rules/Object/more.tme:3: warning: VECTOR Home keeps the first of its 2 vectors: a VECTOR holds one "
         "(VECTORS holds a list)\n"},
        {"rules/Sprite/sprites.tme", "BEGIN Sprite hero\n  ATOM Source = heroimg other\nEND\n",
         "2: warning: ATOM Source keeps the first of its 2 values: an ATOM holds one (ATOMS holds a list)\n"},
        {"rules.tmi", "BEGIN database MAIN\nEND\nBEGIN settings VISUAL\n  INTEGER ScreenX = 320 240\nEND\n",
         "4: warning: INTEGER ScreenX keeps the first of its 2 values: an INTEGER holds one (INTEGERS holds a "
         "list)\n"},
        {"rules.tmi", "BEGIN database MAIN\nEND\nBEGIN settings RULES\n  BOOL Hard = 1 0\nEND\n",
         "4: warning: BOOL Hard keeps the first of its 2 values: a BOOL holds one (BOOLS holds a list)\n"},
        // Lists, one value each, and keys the engine reads as lists whatever
        // their type word says.
        {"rules/Object/more.tme",
         "BEGIN object crate\n  INTEGERS X = 10 9 8\n  VECTORS Path = |1 2| |3 4|\n  ATOMS Tags = a b\n"
         "  OBJECT Scripta = game\n  INTEGER Y = -1\n  VECTOR At = |1 2 3 4|\nEND\n",
         ""},
        {"rules/Sprite/sprites.tme", "BEGIN Sprite hero\n  ATOM AniName = walk run\n  INTEGER AniStart = 0 4\nEND\n",
         ""},
        {"rules.tmi",
         "BEGIN database MAIN\n  INTEGER BusyColors = 1 2 3 4\n  ATOM Flags = INSTALL EXPORT\nEND\n"
         "BEGIN settings COMMANDS\n  ATOM Fire = SPACE RETURN\nEND\nBEGIN settings JOYSTICK\n  INTEGER UP = 1 2\nEND\n",
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printedWith({{c.file, c.text}}), c.named.empty() ? "" : c.file + std::string(":") + c.named) << c.text;
}

// A String file line that begins with # starts an entry: a key no script
// can give (a row of marks, punctuation) is named once, with the entry it
// ends; a key of words is a name, and "#" alone drops its text by design.
TEST_F(SlipRules, AStringEntryWhoseNameIsNoNameIsNamed) {
    const struct {
        const char* text;
        std::string named;
    } cases[] = {
        {"#Level\n.....\n#####\n#...#\n#####\n#Title\nHi\n",
         "3: warning: ##### starts a string entry with no name: a line beginning with # starts an entry, so #Level "
         "(line 1) ends here\n"},
        {"##--==--\nrow\n#Next\ntext\n##-\n",
         "1: warning: ##--==-- starts a string entry with no name: a line beginning with # starts an entry\n"
         "rules/String/texts.txt:5: warning: ##- starts a string entry with no name: a line beginning with # starts an "
         "entry, so #Next (line 3) ends here\n"},
        // A comment or a remark after the mark: punctuation no quoted name holds.
        {"#Over\n# ~ is the score, then the length\nGame over: ~ points\n",
         "2: warning: # ~ is the score, then the length starts a string entry with no name: a line beginning with # "
         "starts an entry, so #Over (line 1) ends here\n"},
        {"#Tip (draft)\nPress fire\n",
         "1: warning: #Tip (draft) starts a string entry with no name: a line beginning with # starts an entry\n"},
        {"#Hint\nJump\n#see the manual.\n#Next\nx\n",
         "3: warning: #see the manual. starts a string entry with no name: a line beginning with # starts an entry, "
         "so #Hint (line 1) ends here\n"},
        {"#Title\nHello\n#\nnotes\n## Two words\n#3\n#Level-2\n#MAIN:title\n#under_score\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printedWith({{"rules/String/texts.txt", c.text}}),
                  c.named.empty() ? "" : "rules/String/texts.txt:" + c.named)
            << c.text;
}

// Members a class's code names at run time by a computed name, on self: its
// objects are not judged on names they may have made, in whichever module
// of theirs the read stands, and other classes still are.
TEST_F(SlipRules, MembersNamedAtRunTimeAreNotJudged) {
    const CodeContext& branch = kBodies[0];
    const CodeContext& helper = kBodies[2];
    const CodeContext& override = kBodies[5];
    const std::string naming = "  p:name($, 1, atom('Bo', 'nus'))\n";
    const std::string read = "  lwriteln(Bo_nus)\n";
    const std::string named = "no variable named Bo_nus (no local, parameter, member, global or constant)";
    EXPECT_EQ(printed(branch, read), at(branch, {named}));
    EXPECT_EQ(printed(branch, naming + read), "");
    // Named in a helper the game calls: the game's objects run it.
    EXPECT_EQ(printedWith({{"rules/Scripta/helper.tme", helper.head + naming + helper.tail},
                           {"rules/Scripta/game.tme", "branch new(e)\n  helper::f(3)\n" + read + "end\n"}}),
              "");
    EXPECT_EQ(printed(override, read), at(override, {named}));
    EXPECT_EQ(printed(override, naming + read), "");
    // A computed declaration opens the object the same way.
    EXPECT_EQ(printed(branch, "  ATOM w = 'Ex'\n  INTEGER $.(w) = 1\n  lwriteln(Ex2)\n"), "");
}

}  // namespace
