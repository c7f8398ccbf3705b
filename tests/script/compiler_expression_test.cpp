// Expressions of one line: precedence and associativity, operands, postfix
// forms, calls, literals, declarations and the repairs of malformed input.
#include "compiler_test_support.h"

namespace {

// Fixture for compiling single lines with no branch header around them. The expression compiler
// reads its context from the global compilerState, so a scratch branch named "probe" stands in for
// the enclosing branch, and error entries name it.
class ExpressionTest : public CompilerTest {
protected:
    Branch* scratch = nullptr;
    // The base set-up runs first because harness.module is read afterwards. compilerState outlives
    // a test, so the fields that steer an expression are reset here: with no local names a plain
    // name reads as a member (m:a), and the first declared local gets slot L0. errorLine is
    // zero-based, which is why the expected logs say "Line: 1".
    void SetUp() override {
        CompilerTest::SetUp();
        scratch = branchNew();
        scratch->name = atomIntern("probe");
        compilerState.currentModule = harness.module;
        compilerState.currentBranch = scratch;
        compilerState.currentEval = nullptr;
        compilerState.localNames.count = 0;
        compilerState.arrayMode = 0;
        compilerState.errorLine = 0;
        compilerLogStart();
    }
    // The global pointer is cleared before the branch is freed, so that compilerState does not
    // keep a dangling pointer into the next test.
    void TearDown() override {
        compilerState.currentBranch = nullptr;
        branchFree(scratch);
        CompilerTest::TearDown();
    }
};

// One source line and the exact text its tree must dump to.
struct Case {
    const char* source;
    const char* tree;
};

// Nesting in the dump shows the grouping. Equal precedence nests leftwards for "-" but rightwards
// for "=" and "<<". "append" and "++" are one operator with two precedences: the word binds
// tighter than "+", so "x + y append z" joins y and z first, while "++" ranks with "+" and "x + y
// ++ z" adds first. "-v|x" negates the component, not the vector.
TEST_F(ExpressionTest, OperatorsGroupByPrecedenceAndAssociativity) {
    const Case cases[] = {
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"8 - 3 - 2", "(- (- 8 3) 2)"},
        {"a = b = 3", "(= m:a (= m:b 3))"},
        {"a << b << c", "(<< m:a (<< m:b m:c))"},
        {"a == b", "(== m:a m:b)"},
        {"a <> b", "(<> m:a m:b)"},
        {"a <= b", "(<= m:a m:b)"},
        {"x + y append z", "(+ m:x (++ m:y m:z))"},
        {"x + y ++ z", "(++ (+ m:x m:y) m:z)"},
        {"a ; b ; c", "(; (; m:a m:b) m:c)"},
        {"a = 1 ; b = 2", "(; (= m:a 1) (= m:b 2))"},
        {"not a and b", "(and (not m:a) m:b)"},
        {"- not x", "(neg (not m:x))"},
        {"-v|x", "(|0 (neg m:v))"},
        {"- a[1]", "(neg ([] m:a 1))"},
        {"a += 2 * 3", "(+= m:a (* 2 3))"},
        {"[a] = c", "(:= m:a m:c)"},
        {"t := u", "(:= m:t m:u)"},
        {"a min b max c", "(max (min m:a m:b) m:c)"},
        {"a in b or c", "(or (in m:a m:b) m:c)"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpLine(c.source), c.tree) << c.source;
}

// Every spelling of the operator table reads as its operator: a prefix word
// before an operand, a binary spelling between two (two punctuation
// characters as two tokens), an assignment as its node, and "append" as "++".
TEST_F(ExpressionTest, EveryOperatorSpellingReadsAsItsOperator) {
    // Compiles the first line of the text from token 0 and hands back the kind and operator id of
    // the root node. When there is no node it reports 0xff and 0 instead of reading through a null
    // pointer.
    auto read = [](const std::string& text, uint8_t* kind, uint16_t* word) {
        TokenLines lines = tokenizeLines(text.c_str());
        int32_t p = 0;
        // Three zero atoms name no terminator, so the expression runs to the end of the line.
        TerminatorSet none = {{0, 0, 0}, 0};
        CodeNode* n = compileExpression(lines.items[0], &p, none, 0);
        *kind = n ? n->kind : 0xff;
        *word = n ? n->word : 0;
        codeNodeFree(n);
        tokenLinesRelease(lines);
    };
    // The traits table holds one spelling per id, so the second spelling of opIdAppend is added by
    // hand. Entries without a spelling are left out, as no source text could be built for them.
    std::vector<std::pair<uint16_t, std::string>> spellings = {{opIdAppend, "append"}};
    for (const OperatorTraits& t : operatorTraits)
        if (t.spelling) spellings.push_back({t.id, t.spelling});
    int32_t read2 = 0;
    for (const auto& [id, spelling] : spellings) {
        // Ids below operatorUnaryCount are the prefix operators, so the id alone decides whether
        // the text becomes "op x" or "x op y". New unary ids have to stay below that bound.
        bool unary = id < operatorUnaryCount;
        std::string text = unary ? spelling + " x" : "x " + spelling + " y";
        SCOPED_TRACE(text);
        uint8_t kind;
        uint16_t word;
        read(text, &kind, &word);
        // The two plain assignments have node kinds of their own, so the kind is the whole check
        // and they are not counted in read2.
        if (id == opIdAssign || id == opIdAssignEach) {
            EXPECT_EQ(kind, id == opIdAssign ? nodeKindAssign : nodeKindAssignEach);
            continue;
        }
        EXPECT_EQ(kind, unary ? nodeKindUnary : nodeKindBinary);
        EXPECT_EQ(word, id);
        read2++;
    }
    // Guards against an empty loop: if the table lost its spellings, the checks above would pass
    // without having tested anything.
    EXPECT_GT(read2, 60);
}

// A name straight after the dot is kept as a name (y), while one in parentheses is an expression
// of its own (m:n). Inside an index, a range and a two-argument seqi give different slice nodes,
// and surrounding brackets turn each index form into its "v" variant. An unknown swizzle such as
// "zz" falls back to component 0.
TEST_F(ExpressionTest, OperandsAndPostfixForms) {
    const Case cases[] = {
        {"x.y", "(. m:x y)"},
        {"x.(n)", "(. m:x m:n)"},
        {"obj.f(a)", "(call m:obj.f m:a)"},
        {"f(x)", "(call f m:x)"},
        {"t:rec(x)", "(bi t:rec m:x)"},
        {"obj.t:rec(x)", "(call m:obj.t:rec m:x)"},
        {"$.f(1)", "(call $.f 1)"},
        {"*.f(1)", "(call *.f 1)"},
        {"@.f(1)", "(call#1 f 1)"},
        {"&", "&"},
        {"?", "?"},
        {"v|y", "(|1 m:v)"},
        {"v|b", "(|2 m:v)"},
        {"v|zz", "(|0 m:v)"},
        {"o|fullname", "(?8 m:o)"},
        {"x[2 .. 5]", "(slice m:x 2 5)"},
        {"x[seqi(0, 3)]", "(sliceq m:x 0 3)"},
        {"[x[seqi(0, 3)]]", "(sliceqv m:x 0 3)"},
        {"[x[1]]", "([]v m:x 1)"},
        {"switch(i, a, b)", "(switch m:i m:a m:b)"},
        {"interruptnz(x)", "(interruptnz m:x)"},
        {"util::go(1)", "(mod util::'go' 1)"},
        {"util::min(x)", "(mod util::'min' m:x)"},
        {"INTEGERS{1, x}", "(INTEGERS 1 m:x)"},
        {"f()(2)", "(call (call f) 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpLine(c.source), c.tree) << c.source;
}

// The repeat count is stored ahead of the arguments wherever it was written, so "a, b : 3" and ":
// 3, a, b" give the same tree. An empty place between two commas becomes nul, a trailing comma
// adds nothing, and a missing comma still separates two arguments.
TEST_F(ExpressionTest, ArgumentListsIterateAndCountRepeats) {
    const Case cases[] = {
        {"f(a, b : 3)", "(call#a4 f 3 m:a m:b)"},
        {"f(: 3)", "(call#a4 f 3)"},
        {"f(: 3, a, b)", "(call#a4 f 3 m:a m:b)"},
        {"f([a], b)", "(call#24 f m:a m:b)"},
        {"f(a,)", "(call f m:a)"},
        {"f(a, , b)", "(call f m:a nul m:b)"},
        {"f(a b)", "(call f m:a m:b)"},
        {"[t:rec([a])]", "(bi#2c t:rec m:a)"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpLine(c.source), c.tree) << c.source;
}

// The number after "call#" is the node's flags in hexadecimal. The 4 is there in each mode; mode 0
// adds 20, mode 1 adds 40 and mode 2 adds neither.
TEST_F(ExpressionTest, ArrayModeSetsTheIterationFlag) {
    const struct {
        int32_t mode;
        const char* tree;
    } cases[] = {{0, "(call#24 f m:a)"}, {1, "(call#44 f m:a)"}, {2, "(call#4 f m:a)"}};
    for (const auto& c : cases) {
        compilerState.arrayMode = c.mode;
        EXPECT_EQ(dumpLine("f([a])"), c.tree) << c.mode;
    }
}

TEST_F(ExpressionTest, LiteralsTakeTheirTypesFromTheirTokens) {
    // The constant has to exist before the lines compile, because its value is put into the tree
    // at compile time: "K" dumps as 7 and "{K, 1}" as [7,1].
    Value k = variableSetAdd(&scriptConstants, atomIntern("K"), typeInteger);
    *valueIntegerCell(k) = 7;
    // The first element that is not nul gives a list its type and the others are converted to it:
    // {1, 2.5} becomes [1,2], and { nul, 'a' } becomes a list of atoms with an empty first one.
    // Vectors hold exactly four components, so short ones are filled with zeros and a fifth number
    // is dropped.
    const Case cases[] = {
        {"{1, 2.5}", "[1,2]"},
        {"{2.5, 1}", "[f2.5,f1]"},
        {"{}", "[]"},
        {"{ nul, 'a' }", "['','a']"},
        {"{K, 1}", "[7,1]"},
        {"{| 1 2 |, nul}", "[(1,2,0,0),(0,0,0,0)]"},
        {"| 1 2 |", "(1,2,0,0)"},
        {"| 1 2 3 4 5 |", "(1,2,3,4)"},
        {"''", "''"},
        {"'abc'", "'abc'"},
        {"K", "7"},
        {"nul", "nul"},
        {"2.5", "f2.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpLine(c.source), c.tree) << c.source;
}

// The lines build on each other, so their order matters. The first declaration takes slot L0, the
// member declaration on x takes no slot, and crowd therefore gets L1.
TEST_F(ExpressionTest, DeclarationsOfLocalsAndMembers) {
    EXPECT_EQ(dumpLine("INTEGER n"), "(local INTEGER L0)");
    EXPECT_EQ(dumpLine("n"), "L0");
    EXPECT_EQ(dumpLine("FLOAT x.speed"), "(member FLOAT m:x.speed)");
    EXPECT_EQ(dumpLine("CLONES crowd = c"), "(= (local REFERENCES L1) m:c)");
    EXPECT_EQ(log(), "");
    // Declaring n again logs an error but takes no new slot: the node wraps the existing L0.
    EXPECT_EQ(dumpLine("INTEGER n"), "(wrap L0)");
    EXPECT_EQ(dumpLine("INTEGER"), "_");
    EXPECT_EQ(log(),
              "ERROR: Variable already declared.\n  Branch: probe\n  File: \n  Line: 1\n\n"
              "ERROR: Unrecognised syntax.\n  Branch: probe\n  File: \n  Line: 1\n\n");
}

// An eval has no local slots beyond its parameters: a declaration there is
// logged and the name stays a member of self, so no node ever reads a slot
// the eval does not have.
TEST_F(ExpressionTest, EvalsNeverRegisterLocals) {
    EvalProgram* eval = evalNew();
    eval->name = atomIntern("area");
    // With the branch cleared and the eval set, the log entry carries an "Eval:" line in place of
    // "Branch:".
    compilerState.currentBranch = nullptr;
    compilerState.currentEval = eval;
    EXPECT_EQ(dumpLine("INTEGER q"), "m:q");
    // A module prefix without a call is dropped and the name reads as a member. This adds no log
    // entry, so the log below still holds just the declaration error.
    EXPECT_EQ(dumpLine("util::x"), "m:x");
    EXPECT_EQ(compilerState.localNames.count, 0);
    EXPECT_EQ(log(), "ERROR: Local declaration in eval.\n  Eval: area\n  File: \n  Line: 1\n\n");
    compilerState.currentEval = nullptr;
    evalFree(eval);
}

// A module call on a built-in's name must not keep the handler: the module
// call looks its module up by name.
TEST_F(ExpressionTest, ModuleCallOnABuiltinNameDropsTheHandler) {
    // The dumped tree of this source does not show the handler or the link, so the node is
    // compiled directly and its fields are read.
    TokenLines lines = tokenizeLines("util::min(x)");
    int32_t p = 0;
    TerminatorSet none = {{0, 0, 0}, 0};
    CodeNode* n = compileExpression(lines.items[0], &p, none, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->kind, nodeKindModuleCall);
    EXPECT_EQ(n->builtin, nullptr);
    EXPECT_EQ(n->link, nullptr);
    EXPECT_EQ(n->handler, nodeCallModule);
    codeNodeFree(n);
    tokenLinesRelease(lines);
}

// In these trees "_" marks a place with no node. What was read before the fault is kept: "a +"
// keeps its left operand, and "f(" still calls f. Arguments that follow a count are taken only if
// none came before it, so "f(a : 2, b, c)" loses b and c.
TEST_F(ExpressionTest, MalformedInputYieldsWhatItCanAndLogs) {
    const Case cases[] = {
        {"f(v|)", "(call f nul)"},
        {"v|", "nul"},
        {"x.", "(. m:x ?)"},
        {")", "_"},
        {"(((", "_"},
        {"f(", "(call f)"},
        {"{(", "_"},
        {"a +", "(+ m:a _)"},
        {"f(a : 2, b, c)", "(call#a4 f 2 m:a)"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpLine(c.source), c.tree) << c.source;
}

TEST_F(ExpressionTest, DeepNestingStopsAtTheLimit) {
    // Each shape nests in its own way: open parentheses, open brackets, a right-nested assignment
    // chain, prefix operators, a postfix chain and a left-nested sum. The limit has to hold for
    // chains that grow in a loop as well as for recursion.
    const std::string deep[] = {
        std::string(20000, '('),
        std::string(20000, '['),
        [] {
            std::string s = "a";
            for (int i = 0; i < 10000; i++) s += " = a";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 10000; i++) s += "- ";
            return s + "x";
        }(),
        [] {
            std::string s = "x";
            for (int i = 0; i < 10000; i++) s += ".y";
            return s;
        }(),
        [] {
            std::string s = "1";
            for (int i = 0; i < 10000; i++) s += " + 1";
            return s;
        }(),
    };
    for (const std::string& d : deep) {
        // The log is emptied and restarted for each input; otherwise the entries would add up and
        // the comparison with exactly one entry would fail.
        remove("Compiler.txt");
        compilerState.logStarted = 0;
        compilerLogStart();
        TokenLines lines = tokenizeLines(d.c_str());
        // The tree is freed unseen. What counts is that compiling and freeing it both finish, and
        // that the limit is reported once and not again at each level on the way out.
        codeNodeFree(compileLineExpression(lines.items[0], 0, 0));
        tokenLinesRelease(lines);
        EXPECT_EQ(log(), "ERROR: Unrecognised syntax.\n  Branch: probe\n  File: \n  Line: 1\n\n") << d.substr(0, 20);
    }
}

}  // namespace
