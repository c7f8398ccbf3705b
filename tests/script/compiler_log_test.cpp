// The compiler's set-up: the error log "Compiler.txt", the operator table,
// terminator and token tests, local scopes and the word lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log_sink.h"
#include "data/tokenizer.h"
#include "script/compiler_setup.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/script_messages.h"

namespace {

// A file that cannot be opened reads as "<missing>", which keeps an absent log apart from an empty
// one.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    fputs(text, f);
    fclose(f);
}

// Each test runs in a fresh folder, which is where "Compiler.txt" goes.
class CompilerLogTest : public ::testing::Test {
protected:
    std::string folder;
    // The working directory before the test, which TearDown returns to.
    char previous[4096] = {};
    // The folder is entered before compilerInit, so whatever the compiler writes under its
    // relative path lands there. The flags are reset by hand because compilerState is shared
    // between tests: the test that sets loggingOff leaves it set.
    void SetUp() override {
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tolmi-compiler-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        compilerInit();
        compilerState.logStarted = 0;
        compilerState.loggingOff = 0;
        compilerState.currentBranch = nullptr;
        compilerState.currentEval = nullptr;
    }
    // The order matters: rmdir removes only an empty folder, so the log goes first, and the
    // process steps out of the folder before it is deleted.
    void TearDown() override {
        compilerState.currentBranch = nullptr;
        compilerState.currentEval = nullptr;
        stringInitEmpty(compilerState.fileName);
        remove("Compiler.txt");
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder.c_str());
    }
};

// Lines are passed zero-based and printed one-based, so 2, 0 and 11 come out as 3, 1 and 12. The
// second line of an entry names the current branch or eval.
TEST_F(CompilerLogTest, ErrorEntriesHaveTheirExactForm) {
    compilerLogStart();
    Branch* branch = branchNew();
    branch->name = atomIntern("update");
    EvalProgram* eval = evalNew();
    eval->name = atomIntern("area");
    stringFromText(compilerState.fileName, "hero.tme");

    compilerState.currentBranch = branch;
    compilerSyntaxError(2);
    compilerState.currentBranch = nullptr;
    compilerState.currentEval = eval;
    compilerError(0, ScriptMsg::localInEval);
    compilerState.currentEval = nullptr;
    // With neither a branch nor an eval set, the second line of the entry is blank, while "File:"
    // is still printed with nothing after it. The entry therefore keeps its number of lines.
    stringInitEmpty(compilerState.fileName);
    compilerError(11, ScriptMsg::forWithoutOperand);

    EXPECT_EQ(readFile("Compiler.txt"),
              "ERROR: Unrecognised syntax.\n"
              "  Branch: update\n"
              "  File: hero.tme\n"
              "  Line: 3\n"
              "\n"
              "ERROR: Local declaration in eval.\n"
              "  Eval: area\n"
              "  File: hero.tme\n"
              "  Line: 1\n"
              "\n"
              "ERROR: Missing operand: for.\n"
              "\n"
              "  File: \n"
              "  Line: 12\n"
              "\n");
    branchFree(branch);
    evalFree(eval);
}

// The log starts afresh once per run, when the first source compile starts;
// set-up alone, or a run without source compiles, leaves an old log alone.
TEST_F(CompilerLogTest, TheLogIsEmptiedOncePerRunAtTheFirstSourceCompile) {
    writeFile("Compiler.txt", "old log\n");
    compilerInit();
    EXPECT_EQ(readFile("Compiler.txt"), "old log\n");
    compilerLogStart();
    EXPECT_EQ(readFile("Compiler.txt"), "<missing>");
    compilerSyntaxError(0);
    compilerLogStart();  // the next source compile keeps what the run logged
    compilerSyntaxError(1);
    std::string log = readFile("Compiler.txt");
    // The first entry stands at the very start, so nothing of the old log is left in front of it.
    EXPECT_EQ(log.find("ERROR"), 0u);
    EXPECT_NE(log.find("  Line: 2\n"), std::string::npos);
    EXPECT_NE(log.find("  Line: 1\n"), std::string::npos);
}

// The log is started first, so a missing file afterwards means that the entry itself was held
// back.
TEST_F(CompilerLogTest, NothingIsLoggedOnceLoggingIsOff) {
    compilerLogStart();
    compilerState.loggingOff = 1;
    compilerSyntaxError(0);
    EXPECT_EQ(readFile("Compiler.txt"), "<missing>");
}

// Fixture for the parts that need no folder of their own. It owns the token lines a test looks at,
// so a test can use a line without releasing it.
class CompilerSetupTest : public ::testing::Test {
protected:
    TokenLines lines = {};
    void SetUp() override { compilerInit(); }
    void TearDown() override { tokenLinesRelease(lines); }
    // The returned reference points into the fixture's list and is valid until the next call,
    // which releases that list. Two lines from separate calls cannot be compared.
    const TokenLine& line(const char* text) {
        tokenLinesRelease(lines);
        lines = tokenizeLines(text);
        return lines.items[0];
    }
};

// Punctuation arrives one character per token, so "<=" takes two tokens and "< =" with a space
// matches it as well. The list is searched in order, so the longer spelling has to come before its
// prefix: if "<" came before "<<", "a << b" would match as less-than and leave a "<" behind.
TEST_F(CompilerSetupTest, OperatorMatchingTakesTheFirstEntry) {
    struct Case {
        const char* text;  // the operator stands at token 1
        int32_t id;
        int32_t precedence;
        int32_t consumed;
    };
    const Case cases[] = {
        {"a == b", opIdEqual, 10, 2},        {"a = b", opIdAssign, -5, 1},      {"a <> b", opIdNotEqual, 10, 2},
        {"a < = b", opIdLessEqual, 10, 2},   {"a << b", opIdTransfer, -5, 2},   {"a < b", opIdLess, 10, 1},
        {"a ** b", opIdOuter, 20, 2},        {"a *= b", opIdMulAssign, 5, 2},   {"a * b", opIdMul, 20, 1},
        {"a ++ b", opIdAppend, 15, 2},       {"a append b", opIdAppend, 30, 1}, {"a += b", opIdAddAssign, 5, 2},
        {"a + b", opIdAdd, 15, 1},           {"a := b", opIdAssignEach, -5, 2}, {"a .. b", opIdRange, 10, 2},
        {"a ^- b", opIdCaretSub, 30, 2},     {"a %= b", opIdModAssign, 5, 2},   {"a /= b", opIdDivAssign, 5, 2},
        {"a >= b", opIdGreaterEqual, 10, 2}, {"a > b", opIdGreater, 10, 1},     {"a ; b", opIdSequence, 1, 1},
        {"a cross b", opIdCross, 20, 1},     {"a nscan b", opIdNotScan, 11, 1}, {"a orf b", opIdOrF, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The position goes in at the operator and comes back just after it: 2 for "+" and 3 for
        // "++".
        int32_t position = 1;
        OperatorMatch m = {};
        ASSERT_TRUE(operatorMatch(line(c.text), &position, &m));
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.precedence, c.precedence);
        EXPECT_EQ(m.binary, 1);
        EXPECT_EQ(position, 1 + c.consumed);
    }
    // Names, numbers, the end of the line, a parenthesis and a prefix operator such as "sin" are
    // no binary operators. The position must stay put on failure, since the caller goes on reading
    // from it.
    for (const char* text : {"a b", "a 5", "a", "a ( b", "a sin b"}) {
        int32_t position = 1;
        OperatorMatch m = {};
        EXPECT_FALSE(operatorMatch(line(text), &position, &m)) << text;
        EXPECT_EQ(position, 1);
    }
    // Counts the linked entries, so an entry added or lost shows up here even if no case above
    // uses it. "++" and "append" count separately.
    int32_t entries = 0;
    for (const OperatorEntry* e = compilerState.operatorList; e; e = e->next) entries++;
    EXPECT_EQ(entries, 42);
}

TEST_F(CompilerSetupTest, TerminatorsAndTokenTests) {
    // Token positions are f 0, "(" 1, x 2, "," 3, the integer 4 and ")" 5, so 6 is one past the
    // end.
    const TokenLine& l = line("f ( x , 2 )");
    const CompilerAtoms& a = compilerState.atoms;
    // The field after the three atoms chooses between stepping over the terminator (0) and leaving
    // the position on it (1). Either way lastTerminator records which one was met.
    TerminatorSet closing = {{a.symParenClose, a.symComma, 0}, 0};
    TerminatorSet peeking = {{a.symParenClose, a.symComma, 0}, 1};
    int32_t position = 3;
    EXPECT_TRUE(tokenAtTerminator(&position, closing, l));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(compilerState.lastTerminator, a.symComma);
    position = 5;
    EXPECT_TRUE(tokenAtTerminator(&position, peeking, l));
    EXPECT_EQ(position, 5);
    EXPECT_EQ(compilerState.lastTerminator, a.symParenClose);
    position = 4;  // an integer token is never a terminator
    EXPECT_FALSE(tokenAtTerminator(&position, closing, l));
    position = 6;  // the line's end always is
    // The end of the line counts as a terminator that cannot be stepped over: the position stays
    // at 6, and lastTerminator becomes 0 so that a caller can tell it from a real closer.
    EXPECT_TRUE(tokenAtTerminator(&position, closing, l));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(compilerState.lastTerminator, 0);

    EXPECT_TRUE(tokenAtIsAtom(l, 0, atomIntern("f")));
    EXPECT_FALSE(tokenAtIsPunctuation(l, 0));
    EXPECT_TRUE(tokenAtIsPunctuation(l, 1));
    // Token 4 is an integer and position 6 lies past the end. Both give false, as does the
    // negative position below, so callers may look one token ahead or behind without checking
    // bounds.
    EXPECT_FALSE(tokenAtIsAtomKind(l, 4));
    EXPECT_FALSE(tokenAtIsAtomKind(l, 6));
    EXPECT_FALSE(tokenAtIsAtom(l, -1, atomIntern("f")));
}

TEST_F(CompilerSetupTest, LocalScopes) {
    Branch* branch = branchNew();
    compilerState.currentBranch = branch;
    // The name and scope lists are global, so they are emptied first; slot numbers are positions
    // in localNames and would be shifted by leftovers.
    arrayRelease(compilerState.localNames);
    arrayRelease(compilerState.scopeStack);
    Atom x = atomIntern("x"), y = atomIntern("y");
    *arrayGrow(compilerState.localNames, 1) = x;  // a parameter
    compilerScopePush();
    *arrayGrow(compilerState.localNames, 1) = y;
    *arrayGrow(compilerState.localNames, 1) = x;  // shadows the parameter
    // The slots are x 0, y 1 and the inner x 2. The search gives the latest match, which is what
    // makes shadowing work.
    EXPECT_EQ(compilerLocalFind(x), 2);
    EXPECT_EQ(compilerLocalFind(y), 1);
    compilerScopePop();
    // localSlots keeps the largest number of names that were alive at once, here 3, and does not
    // fall when the scope closes. The later scope needs just two slots and leaves it at 3.
    EXPECT_EQ(branch->localSlots, 3);
    EXPECT_EQ(compilerLocalFind(x), 0);
    EXPECT_EQ(compilerLocalFind(y), -1);
    compilerScopePush();
    *arrayGrow(compilerState.localNames, 1) = y;  // reuses slot 1
    EXPECT_EQ(compilerLocalFind(y), 1);
    compilerScopePop();
    compilerScopePop();  // one pop too many changes nothing
    EXPECT_EQ(branch->localSlots, 3);
    EXPECT_EQ(compilerState.localNames.count, 1);
    compilerState.currentBranch = nullptr;
    arrayRelease(compilerState.localNames);
    branchFree(branch);
}

// The unary names are indexed by operator id, so the order of this list and the ids must change
// together.
TEST_F(CompilerSetupTest, WordLists) {
    const SharedArray<Atom>& unary = compilerState.unaryOperatorNames;
    ASSERT_EQ(unary.count, 26);
    EXPECT_EQ(unary.data[opIdNew], atomIntern("new"));
    EXPECT_EQ(unary.data[opIdNegate], atomIntern("-"));
    EXPECT_EQ(unary.data[opIdDegClp], atomIntern("degclp"));
    EXPECT_EQ(unary.data[opIdBool], atomIntern("bool"));
    const SharedArray<Atom>& queries = compilerState.objectQueryNames;
    ASSERT_EQ(queries.count, 10);
    EXPECT_EQ(queries.data[0], atomIntern("type"));
    EXPECT_EQ(queries.data[9], atomIntern("owner"));
    // Position and colour letters share the indices 0 to 3, in pairs such as x and r. An unknown
    // letter or an empty name gives 0, the same as x.
    const char* letters[] = {"x", "r", "y", "g", "z", "b", "w", "a", "q", ""};
    const int32_t index[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0};
    for (int i = 0; i < 10; i++) EXPECT_EQ(swizzleIndex(atomIntern(letters[i])), index[i]) << letters[i];
}

TEST_F(CompilerSetupTest, SetLinesSharesTheList) {
    TokenLines source = tokenizeLines("a b\nc");
    compilerSetLines(source);
    tokenLinesRelease(source);  // the compiler's share keeps the lines
    ASSERT_EQ(compilerState.sourceLines.count, 2);
    EXPECT_TRUE(tokenAtIsAtom(compilerState.sourceLines.items[1], 0, atomIntern("c")));
    // Setting an empty list drops the compiler's share, so the global state does not hold the
    // lines after the test.
    TokenLines empty = {};
    compilerSetLines(empty);
    EXPECT_EQ(compilerState.sourceLines.items, nullptr);
}

}  // namespace
