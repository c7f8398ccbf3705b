// Module sources: statement forms, blocks and scopes, branches and evals,
// what runs, and what "Compiler.txt" says about bad lines.
#include <fstream>

#include "script/global_sets.h"
#include "script/temporaries.h"
#include "compiler_test_support.h"

namespace {

// Binary mode keeps the line ends as stored, which the exact comparison of logs depends on.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(TOLMI_FIXTURES) + "/scripts/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string bodyOf(ScriptModule* m, const char* name) {
    Branch* b = branchNamed(m, name);
    return b ? dumpChain(b->body) : "<none>";
}

using StatementTest = CompilerTest;

// The lines inside a branch and the dump of the statements they must compile to.
struct Case {
    const char* source;
    const char* body;
};

// An elseif becomes an if nested in the else list of the one before it. A while node has two
// conditions, one from its head and one from after endwhile, with "_" where none is given. A range
// makes for1 and a three-argument seqi makes for2; other operands make for0, even seqi(4), which
// stays an ordinary call. A variable declared in a for header ends at next, so the later i is a
// member again.
TEST_F(StatementTest, StatementFormsCompileToTheirNodes) {
    const Case cases[] = {
        {"if a\nx = 1\nelseif b\nx = 2\nelse\nx = 3\nendif",
         " (if m:a [ (= m:x 1) ] [ (if m:b [ (= m:x 2) ] [ (= m:x 3) ]) ])"},
        {"while x\nendwhile", " (while m:x [ ] _)"},
        {"while\nendwhile done == 0", " (while _ [ ] (== m:done 0))"},
        {"while\nbreak\nendwhile", " (while _ [ break ] _)"},
        {"for i = 1 .. 10\nnext", " (for1 m:i [ 1 10 ] [ ])"},
        {"for i = seqi(0, 5, 2)\nnext", " (for2 m:i [ 0 5 2 ] [ ])"},
        {"for i = list\nnext", " (for0 m:i [ m:list ] [ ])"},
        {"for i = seqi(4)\nnext", " (for0 m:i [ (bi seqi 4) ] [ ])"},
        {"for INTEGER i = 1 .. 3\ni\nnext\ni", " (for1 (local INTEGER L0) [ 1 3 ] [ L0 ]) m:i"},
        {"for list\ncontinue\nnext", " (for0 m:list [ nul ] [ continue ])"},
        {"return x\nreturn", " (return m:x) (return _)"},
        {"a = 1 // a remark\n// only a remark\nb", " (= m:a 1) m:b"},
        {"else\nx", " m:x"},
        {"[t:rec(1)]", " (bi t:rec 1)"},
        {"compiler array last\nf([a])\ncompiler array nul\nf([a])", " (call#44 f m:a) (call#4 f m:a)"},
    };
    for (const Case& c : cases) {
        ScriptModule* m = compile(std::string("branch go()\n") + c.source + "\nend\n");
        EXPECT_EQ(bodyOf(m, "go"), c.body) << c.source;
    }
    // None of these forms counts as an error, including the else without an if.
    EXPECT_EQ(log(), "");
}

TEST_F(StatementTest, HeadersGiveParametersDefaultsAndEvals) {
    // The constant is added before compiling, because the defaults in a branch header take its
    // value then.
    Value k = variableSetAdd(&scriptConstants, atomIntern("C"), typeInteger);
    *valueIntegerCell(k) = 9;
    ScriptModule* m = compile(
        "branch f(a, INTEGER b = 4, FLOAT & c, FLOAT d = 2, INTEGER e = C, FLOAT g = C, ATOM h = nul)\n"
        "INTEGER n\nend\n"
        "eval one(x) x\n"
        "eval many(x)\nt:rec(x)\n// nothing\n\nt:rec(2)\nend\n"
        "eval tail\n");
    Branch* f = branchNamed(m, "f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->paramNames.count, 7);
    std::string types, defaults;
    for (int32_t i = 0; i < 7; i++) {
        types += std::to_string(f->paramTypes.data[i]) + " ";
        defaults += renderValue(f->paramDefaults.data[i]) + " ";
    }
    // Untyped parameters have type 0, and "FLOAT & c" does too: the "&" drops the declared type.
    EXPECT_EQ(types, "0 1 0 2 1 2 4 ");
    // A default is kept here only when its type is the parameter's own. The integer 2 and the
    // integer constant C are dropped for FLOAT parameters, while C gives 9 for the INTEGER
    // parameter e.
    EXPECT_EQ(defaults, "none 4 none none 9 none none ");
    // Seven parameters plus the local n.
    EXPECT_EQ(f->localSlots, 8);
    EXPECT_EQ(dumpNode(evalNamed(m, "one")->expression), "L0");
    EXPECT_EQ(evalNamed(m, "one")->localCount, 1);
    // The lines of an eval block are joined with ";" into one expression, and blank or remark
    // lines leave no gap in it.
    EXPECT_EQ(dumpNode(evalNamed(m, "many")->expression), "(; (bi t:rec L0) (bi t:rec 2))");
    EXPECT_EQ(evalNamed(m, "tail"), nullptr);
}

TEST_F(StatementTest, ErrorsAreLoggedInTheirExactForm) {
    ScriptModule* m = compile(readFixture("errors.tme"), "errors");
    EXPECT_EQ(log(), readFixture("errors.Compiler.txt"));
    // What compiled stays; the nameless header ends the source.
    EXPECT_NE(branchNamed(m, "decl"), nullptr);
    EXPECT_NE(evalNamed(m, "area"), nullptr);
    EXPECT_EQ(branchNamed(m, "never"), nullptr);
    EXPECT_EQ(bodyOf(m, "decl"), " (local INTEGER L0) (wrap L0) (= m:x m:a)");
}

// Blocks that the source leaves open or closes wrongly never duplicate or
// drop what compiled.
TEST_F(StatementTest, UnclosedBlocksKeepEachStatementOnce) {
    // In the second case a single endif closes the whole if and elseif chain, so y follows the if
    // and is not inside it. In the third, end arrives while the loop is open, and x still stays in
    // the loop's body once.
    const Case cases[] = {
        {"if a\nelseif b\nx += 1", " (if m:a [ ] [ (if m:b [ (+= m:x 1) ] [ ]) ])"},
        {"if a\nelseif b\nx += 1\nendif\ny", " (if m:a [ ] [ (if m:b [ (+= m:x 1) ] [ ]) ]) m:y"},
        {"while a\nx\nend", " (while m:a [ m:x ] _)"},
    };
    for (const Case& c : cases) {
        ScriptModule* m = compile(std::string("branch go()\n") + c.source);
        EXPECT_EQ(bodyOf(m, "go"), c.body) << c.source;
    }
}

// Lines are the source's, blank ones counted, whatever ends them.
TEST_F(StatementTest, LinesCountSourceLinesBlankOnesIncluded) {
    const struct {
        const char* source;
        int32_t line;
    } cases[] = {
        {"\n\n   \nbranch a()\n\n\nendif\nend\n", 7},
        {"branch a()\r\n\r\n  endif\r\nend\r\n", 3},
        {"branch a()\r\rendif\rend", 3},
        {"// remark\nbranch a()\n  // only a remark\n\t\n  endif\nend", 5},
    };
    for (const auto& c : cases) {
        // Removing the file and clearing logStarted lets the next compile start a new log, so each
        // case is compared with its own entry alone.
        remove("Compiler.txt");
        compilerState.logStarted = 0;
        compile(c.source);
        EXPECT_EQ(log(), "ERROR: Unexpected keyword: endif.\n  Branch: a\n  File: test.tme\n  Line: " +
                             std::to_string(c.line) + "\n\n")
            << c.source;
    }
}

// A stray closer ends every block it meets, and is still one error.
TEST_F(StatementTest, AStrayCloserOfSeveralOpenBlocksIsLoggedOnce) {
    const struct {
        const char* source;
        int32_t line;
        const char* keyword;
    } cases[] = {
        {"branch a()\n  if 1\n    while 0\n  end\n", 4, "end"},
        {"branch a()\n  while 1\n    if 0\n      while 0\n  endwhile\nend\n", 6, "end"},
        {"branch a()\n  if 1\n    if 0\nbranch b()\nend\n", 4, "branch"},
    };
    for (const auto& c : cases) {
        remove("Compiler.txt");
        compilerState.logStarted = 0;
        compile(c.source);
        EXPECT_EQ(log(), std::string("ERROR: Unexpected keyword: ") + c.keyword + ".\n  Branch: a\n  File: test.tme\n  Line: " +
                             std::to_string(c.line) + "\n\n")
            << c.source;
    }
}

TEST_F(StatementTest, RefusedHeadersAreLoggedAndEndTheSource) {
    const struct {
        const char* source;
        int32_t line;
    } cases[] = {
        {"branch a()\nend\nbranch\nbranch b()\nend", 3},
        {"branch a()\nend\neval e(INTEGER x) x\nbranch b()\nend", 3},
        {"branch a()\nend\neval e\n\nend\nbranch b()\nend", 3},
    };
    for (const auto& c : cases) {
        remove("Compiler.txt");
        compilerState.logStarted = 0;
        ScriptModule* m = compile(c.source);
        EXPECT_NE(branchNamed(m, "a"), nullptr) << c.source;
        // Compiling stops at the refused header, so the well-formed branch b after it is not
        // compiled.
        EXPECT_EQ(branchNamed(m, "b"), nullptr) << c.source;
        EXPECT_NE(log().find("ERROR: Unrecognised syntax.\n"), std::string::npos) << c.source;
        EXPECT_NE(log().find("  Line: " + std::to_string(c.line) + "\n"), std::string::npos) << c.source;
    }
}

TEST_F(StatementTest, StrayParameterTokensAreSkipped) {
    ScriptModule* m = compile("branch f(a, 5, =, b, INTEGER)\nend\n");
    Branch* f = branchNamed(m, "f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->paramNames.count, 2);
    EXPECT_EQ(f->paramNames.data[1], atomIntern("b"));
    std::string text = log();
    // Each entry has exactly one capital E, in "ERROR", so counting that letter counts entries:
    // one for 5, one for "=" and one for the type without a name. A file or branch name with a
    // capital E would upset the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'E'), 3);
}

// The nesting limit ends the branch that exceeds it, not the whole source: deep still exists and
// the next header compiles as usual.
TEST_F(StatementTest, DeepBlocksEndTheBranch) {
    std::string source = "branch deep()\n";
    for (int i = 0; i < 5000; i++) source += "if a\n";
    source += "x\nbranch after()\nt:rec(1)\nend\n";
    ScriptModule* m = compile(source);
    EXPECT_NE(branchNamed(m, "deep"), nullptr);
    EXPECT_NE(branchNamed(m, "after"), nullptr);
    EXPECT_EQ(log().find("ERROR: Unrecognised syntax.\n  Branch: deep\n"), 0u);
}

// ---- running ----

using RunTest = CompilerTest;

TEST_F(RunTest, LoopsScopesAndReturns) {
    compile(
        "branch count(INTEGER n)\n"
        "  INTEGER total = 0\n"
        "  for INTEGER i = 1 .. n\n"
        "    total = t:add(total, i)\n"
        "  next\n"
        "  return total\n"
        "end\n"
        "branch wait()\n"
        "  INTEGER i = 0\n"
        "  while t:lt(i, 100)\n"
        "    i = t:add(i, 1)\n"
        "    if t:eq(i, 7)\n"
        "      return i\n"
        "    endif\n"
        "  endwhile\n"
        "  return 0\n"
        "end\n"
        "branch post()\n"
        "  INTEGER i = 0\n"
        "  while\n"
        "    i = t:add(i, 2)\n"
        "  endwhile t:lt(i, 9)\n"
        "  return i\n"
        "end\n"
        "branch seq()\n"
        "  for INTEGER k = seqi(10, 3, 5)\n"
        "    t:rec(k)\n"
        "  next\n"
        "  for INTEGER k = 5 .. 3\n"
        "    t:rec(k)\n"
        "  next\n"
        "  for INTEGER k = {4, 6}\n"
        "    t:rec(k)\n"
        "  next\n"
        "  for {1, 2}\n"
        "    t:rec(0)\n"
        "  next\n"
        "end\n"
        "branch scopes()\n"
        "  if 1\n"
        "    INTEGER a = 5\n"
        "  endif\n"
        "  if 1\n"
        "    INTEGER b\n"
        "    return b\n"
        "  endif\n"
        "end\n");
    TestObject& o = object({"MAIN:test"});
    uint32_t h = o.base->handle;
    // The range includes both ends: 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(callByName(h, "count", {tempInteger(4)}), "10");
    EXPECT_EQ(callByName(h, "wait"), "7");
    // The condition after endwhile is tested once the body has run, so i goes 2, 4, 6, 8, 10 and
    // stops at the first value that is not below 9.
    EXPECT_EQ(callByName(h, "post"), "10");
    EXPECT_EQ(callByName(h, "seq"), "none");
    // seqi(10, 3, 5) is start, count and step, giving 10, 15, 20. The range 5 .. 3 counts down.
    // The last loop has no list: {1, 2} stands in the variable's place, so its body does not run
    // and no 0 is recorded.
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"10", "15", "20", "5", "4", "3", "4", "6"}));
    // A later block reuses an earlier block's slot, and a new declaration is zero.
    EXPECT_EQ(branchNamed(modules[0], "scopes")->localSlots, 1);
    // The second block's b takes the slot in which a held 5, so a result of 0 shows that the
    // declaration clears it.
    EXPECT_EQ(callByName(h, "scopes"), "0");
    EXPECT_EQ(log(), "");
}

TEST_F(RunTest, OperatorsRunWithTheirPrecedence) {
    const struct {
        const char* body;
        const char* value;
    } cases[] = {
        {"return 1 + 2 * 3", "7"},
        {"return 8 - 3 - 2", "3"},
        {"return 2 * 3 - 4 / 2", "4"},
        {"INTEGER a\n INTEGER b\n a = b = 3\n return a + b", "6"},
        {"INTEGER a\n return (a = 4 ; a + 1)", "5"},
        {"return -(2 + 3) * 2", "-10"},
        {"INTEGERS v = {5, 6, 7}\n return v[2] + v[3]", "13"},
        {"FLOAT f = 2.9\n INTEGER i = f\n return i", "2"},
    };
    // The cases become branches c0, c1 and so on of a single module, so an error in one of them
    // would show in the shared log check at the end.
    std::string source;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        source += "branch c" + std::to_string(i) + "()\n " + cases[i].body + "\nend\n";
    compile(source);
    TestObject& o = object({"MAIN:test"});
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(callByName(o.base->handle, ("c" + std::to_string(i)).c_str()), cases[i].value) << cases[i].body;
    EXPECT_EQ(log(), "");
}

TEST_F(RunTest, UntypedParametersWriteBackTypedOnesDoNot) {
    compile(
        "branch bump(a, INTEGER b, FLOAT c = 1.5, INTEGER d = 3)\n"
        "  t:set(a, 11)\n"
        "  t:set(b, 22)\n"
        "  t:rec(a, b, c, d)\n"
        "end\n"
        "branch outer()\n"
        "  INTEGER x = 1\n"
        "  INTEGER y = 2\n"
        "  bump(x, y)\n"
        "  bump(x, y, , 7)\n"
        "  t:rec(x, y)\n"
        "  return missing(x)\n"
        "end\n");
    TestObject& o = object({"MAIN:test"});
    EXPECT_EQ(callByName(o.base->handle, "outer"), "none");
    // Both calls set a to 11 and b to 22 inside bump. The first takes both defaults; the second
    // leaves the third place empty, which gives 1.5 again, and passes 7. Back in outer, x is 11
    // because a is untyped and refers to the caller's variable, while y is still 2 because the
    // typed b is a copy.
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"11 22 f1.5 3", "11 22 f1.5 7", "11 2"}));
    // A name that no branch has goes to the object's native calls, and the result is none.
    EXPECT_EQ(o.nativeCalls, (std::vector<std::string>{"missing"}));
}

TEST_F(RunTest, MembersAndSelfCalls) {
    compile(
        "branch init()\n"
        "  hp = 5\n"
        "  INTEGER mana\n"
        "  mana = t:add(hp, 1)\n"
        "  $.heal(2)\n"
        "  return mana\n"
        "end\n"
        "branch heal(INTEGER n)\n"
        "  hp = t:add(hp, n)\n"
        "end\n");
    // hp is not declared in the script, so the object has to bring it as a member.
    TestObject& o = object({"MAIN:test"}, {{"hp", typeInteger}});
    // mana is a local set to 5 + 1 before heal runs, so it stays 6 while heal, called on the same
    // object, raises hp to 7.
    EXPECT_EQ(callByName(o.base->handle, "init"), "6");
    EXPECT_EQ(renderValue(member(*o.base, "hp")), "7");
}

}  // namespace
