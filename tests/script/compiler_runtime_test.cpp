// The run-time compile of value lists, the loading indicator between blocks
// and the token-cell arrays.
#include "data/hooks.h"
#include "script/temporaries.h"
#include "compiler_test_support.h"

namespace {

using RuntimeCompileTest = CompilerTest;

// The hook function carries no state of its own, so it counts in a variable outside the tests,
// which has to be zeroed before use.
int redraws = 0;
void countRedraw(int32_t) { redraws++; }

// The values are read as the tokens of a single expression. The one parameter x is slot L0 and
// stays the only local: the declaration of q is refused in an eval and reads as member m:q. A
// value after a complete list does not join it, so {1, 2} followed by 0.5 is still [1,2].
TEST_F(RuntimeCompileTest, ValuesBecomeOneExpression) {
    SharedArray<Atom> params;
    *arrayGrow(params, 1) = atomIntern("x");
    const struct {
        std::vector<Value> values;
        const char* tree;
    } cases[] = {
        {{tempAtom(atomIntern("x")), tempAtom(atomIntern("*")), tempInteger(2)}, "(* L0 2)"},
        {{tempAtom(atomIntern("t:rec")), tempAtom(atomIntern("(")), tempVector(1, 2, 3, 4),
          tempAtom(atomIntern(")"))},
         "(bi t:rec (1,2,3,4))"},
        {{tempInts({1, 2}), tempFloat(0.5f)}, "[1,2]"},
        {{tempAtoms({atomIntern("a")}), tempFloats({1})}, "['a']"},
        {{tempAtom(atomIntern("INTEGER")), tempAtom(atomIntern("q"))}, "m:q"},
        {{}, "_"},
    };
    for (const auto& c : cases) {
        EvalProgram* eval = evalNew();
        EXPECT_TRUE(compileEvalFromValues(eval, params, c.values.data(), int32_t(c.values.size())));
        EXPECT_EQ(dumpNode(eval->expression), c.tree);
        EXPECT_EQ(eval->localCount, 1);
        evalFree(eval);
    }
    arrayRelease(params);
    // The declaration above was an error; from the first run-time compile on
    // nothing is logged, also for module sources.
    compile("branch f()\nendif\nend\n");
    EXPECT_EQ(log(), "");
}

TEST_F(RuntimeCompileTest, EachCompiledBlockKeepsTheIndicatorAlive) {
    DataHooks saved = dataHooks;
    dataHooks.busySignalRedraw = countRedraw;
    redraws = 0;
    compile("branch a()\nend\neval b 1\nbranch c()\nend\nstray line\n");
    // One redraw each for a, b and c; the stray line is no block and adds none.
    EXPECT_EQ(redraws, 3);
    // dataHooks is global, so the saved copy is put back for later tests.
    dataHooks = saved;
}

TEST_F(RuntimeCompileTest, CellArraysGrowAndNeverShrink) {
    SharedArray<Token> cells;
    // A negative count is taken as zero, as the last pair shows.
    const int32_t counts[] = {3, 1, 5, -2};
    const int32_t expected[] = {3, 1, 5, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(cellArraySetCount(cells, counts[i]));
        EXPECT_EQ(cells.count, expected[i]);
    }
    SharedArray<Token> shared;
    cellArraySetCount(cells, 2);
    cells.data[0] = tokenMakeInteger(7);
    arrayShareInit(shared, cells);
    // The cells are shared at this point. Growing them moves this owner to its own copy, first
    // value included, and leaves the other owner's data where it was.
    cellArraySetCount(cells, 4);
    EXPECT_NE(cells.data, shared.data);
    EXPECT_EQ(cells.data[0].intValue, 7);
    arrayRelease(cells);
    arrayRelease(shared);
}

}  // namespace
