// Ranges, the sharing assignment "<<", the logical operators and ";".
#include <climits>

#include "core/limits.h"
#include "script/global_sets.h"
#include "script/temporaries.h"
#include "ops_test_support.h"

namespace {

class OpsRangeTest : public InterpTest {};

TEST_F(OpsRangeTest, Ranges) {
    expectBinaryCases({
        {opIdRange, mInt(3), mInt(1), "[3,2,1]"},
        {opIdRange, mInt(5), mInt(5), "[5]"},
        {opIdRange, mFloat(1.9f), mInt(3), "[1,2,3]"},
        {opIdRange, mInt(-1), mInt(1), "[-1,0,1]"},
        {opIdRange, mInt(INT_MIN), mInt(INT_MIN + 2), "[-2147483648,-2147483647,-2147483646]"},
        {opIdRange, mInt(INT_MAX), mInt(INT_MAX - 1), "[2147483647,2147483646]"},
        {opIdRange, mNone(), mAtom("a"), "[0,1]"},
        // Past the element limit, and spans whose count does not fit 32 bits.
        {opIdRange, mInt(1), mInt(2000000000), "[]"},
        {opIdRange, mInt(INT_MIN), mInt(INT_MAX), "[]"},
        {opIdRange, mInt(INT_MAX), mInt(INT_MIN), "[]"},
        {opIdRange, mInt(0), mInt(int32_t(kMaxScriptElements)), "[]"},
    });
    ExprRunner run;
    Value atLimit = run.eval(keep(binary(opIdRange, cInt(1), cInt(int32_t(kMaxScriptElements)))));
    ASSERT_EQ(valueArrayCell(atLimit)->count, kMaxScriptElements);
    EXPECT_EQ(valueTypedCell<int32_t>(atLimit)->data[kMaxScriptElements - 1], kMaxScriptElements);
}

TEST_F(OpsRangeTest, TransferSharesArraysAndCopiesScalars) {
    struct Case {
        Make left;
        Make right;
        const char* leftAfter;
    };
    const std::vector<Case> cases = {
        {mInts({1}), mFloat(2.5f), "[2]"},
        {mInts({1}), mNone(), "[]"},
        {mFloats({1}), mInts({1, 2}), "[f1,f2]"},
        {mRefs({}), mAtom("hero"), "[@hero]"},
        {mInt(0), mFloat(2.7f), "2"},
        {mFloat(0), mFloat(2.5f), "f2.5"},
        {mAtom("a"), mRef(hero), "'hero'"},
        {mVec(0, 0, 0, 0), mInt(3), "(3,3,3,3)"},
        {mNone(), mInt(3), "none"},
    };
    ExprRunner run;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        Value left = cases[i].left();
        Value result = run.eval(keep(binary(opIdTransfer, constant(left), constant(cases[i].right()))));
        EXPECT_EQ(result.payload, left.payload);
        EXPECT_EQ(renderValue(left), cases[i].leftAfter);
    }
    // Same types share the block: no element is copied, and a change made
    // in place through one is seen through the other.
    Value a = mInts({1})();
    Value b = mInts({4, 5})();
    run.eval(keep(binary(opIdTransfer, constant(a), constant(b))));
    EXPECT_EQ(valueArrayCell(a)->data, valueArrayCell(b)->data);
    EXPECT_EQ(memShareCount(valueArrayCell(b)->data), 1);
    valueTypedCell<int32_t>(b)->data[0] = 9;
    EXPECT_EQ(renderValue(a), "[9,5]");
    run.eval(keep(binary(opIdTransfer, constant(a), constant(b))));
    EXPECT_EQ(memShareCount(valueArrayCell(b)->data), 1);  // already shared: nothing happens
}

// An ARRAY variable that takes views into a temporary gets copies of its
// own: the shared views would otherwise outlive the cells they name.
TEST_F(OpsRangeTest, TransferOfViewsIntoALongerLivedArray) {
    ExprRunner run;
    Value global = variableSetAdd(&scriptGlobals, atomIntern("g"), typeArray);
    Value numbers = mInts({7, 8})();
    Value views = tempArray(2);
    valueValuesCell(views)->data[0] = Value{typeInteger, valueTypedCell<int32_t>(numbers)->data};
    valueValuesCell(views)->data[1] = tempInteger(3);
    run.eval(keep(binary(opIdTransfer, constant(global), constant(views))));
    tempReset();
    mInts({0, 0, 0, 0})();  // reuses the temporaries' cells
    tempInteger(0);
    EXPECT_EQ(renderValue(global), "[7,3]");
    for (int32_t i = 0; i < 2; i++)
        EXPECT_TRUE(variableSetOwnsCell(&scriptGlobals, valueValuesCell(global)->data[i].payload));
    // Elements that already live in the globals keep the sharing.
    Value other = variableSetAdd(&scriptGlobals, atomIntern("h"), typeArray);
    ExprRunner after;
    after.eval(keep(binary(opIdTransfer, constant(other), constant(global))));
    EXPECT_EQ(valueArrayCell(other)->data, valueArrayCell(global)->data);
}

TEST_F(OpsRangeTest, LogicalOperators) {
    expectBinaryCases({
        {opIdAnd, mInt(1), mFloat(0.5f), "1"},
        {opIdAnd, mInt(1), mInts({}), "0"},
        {opIdOr, mInt(0), mAtom("a"), "1"},
        {opIdOr, mNone(), mInt(0), "0"},
        {opIdXor, mInt(1), mInt(2), "0"},
        {opIdXor, mInt(0), mRef(hero), "1"},
        {opIdUnnamed42, mInt(1), mInt(0), "1"},
        {opIdUnnamed42, mInt(1), mInt(1), "0"},
        {opIdAndF, mInt(0), mInt(7), "0"},
        {opIdAndF, mInt(2), mAtom("a"), "'a'"},
        {opIdOrF, mInt(5), mInt(7), "5"},
        {opIdOrF, mFloat(0), mInt(7), "7"},
        {opIdSequence, mInt(1), mAtom("b"), "'b'"},
    });
    expectUnaryCases({
        {opIdNot, mFloat(0.0f), "1"},
        {opIdNot, mInts({}), "1"},
        {opIdNot, mInt(-3), "0"},
        {opIdNot, mRef(nullptr), "1"},
    });
}

// "and", "or" and "xor" always evaluate both sides; "andf" and "orf" stop
// at a deciding left and give that operand itself; ";" evaluates both.
TEST_F(OpsRangeTest, WhatTheLogicalOperatorsEvaluate) {
    ExprRunner run;
    struct Case {
        uint16_t op;
        int32_t left;
        size_t rightRuns;
    };
    const Case cases[] = {
        {opIdAnd, 0, 1}, {opIdOr, 1, 1},     {opIdXor, 0, 1},  {opIdUnnamed42, 0, 1},
        {opIdAndF, 0, 0}, {opIdAndF, 1, 1}, {opIdOrF, 5, 0}, {opIdOrF, 0, 1}, {opIdSequence, 0, 1},
    };
    for (const Case& c : cases) {
        harness.probes.clear();
        Value left = tempInteger(c.left);
        Value result = run.eval(keep(binary(c.op, constant(left), probe(cInt(1)))));
        EXPECT_EQ(harness.probes.size(), c.rightRuns) << c.op;
        if ((c.op == opIdAndF || c.op == opIdOrF) && c.rightRuns == 0) {
            EXPECT_EQ(result.payload, left.payload);
        }
    }
}

}  // namespace
