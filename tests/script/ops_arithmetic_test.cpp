// Arithmetic operators on every left operand type, their compound forms,
// the choosing operators and "log" and "pow".
#include <climits>
#include <cmath>

#include "core/int_math.h"
#include "script/temporaries.h"
#include "ops_test_support.h"

namespace {

class OpsArithmeticTest : public InterpTest {};

TEST_F(OpsArithmeticTest, PlainOperatorsByLeftType) {
    expectBinaryCases({
        // INTEGER: the right read as an integer, truncated toward zero.
        {opIdAdd, mInt(5), mFloat(2.7f), "7"},
        {opIdAdd, mInt(5), mVec(2.9f, 0, 0, 0), "7"},
        {opIdMul, mInt(3), mFloat(2.9f), "6"},
        {opIdDiv, mInt(7), mInt(0), "7"},
        {opIdDiv, mInt(7), mFloat(0.5f), "7"},
        {opIdDiv, mInt(-7), mInt(2), "-3"},
        {opIdMod, mInt(-7), mInt(3), "-1"},
        {opIdMod, mInt(7), mInt(-3), "1"},
        {opIdMod, mInt(7), mInt(0), "7"},
        {opIdDiv, mInt(INT_MIN), mInt(-1), "-2147483648"},
        {opIdMod, mInt(INT_MIN), mInt(-1), "0"},
        {opIdAdd, mInt(INT_MAX), mInt(1), "-2147483648"},
        {opIdSub, mInt(INT_MIN), mInt(1), "2147483647"},
        {opIdMul, mInt(65536), mInt(65536), "0"},
        {opIdSub, mInt(5), mInts({2, 9}), "3"},
        {opIdAdd, mInt(1), mNone(), "1"},
        // FLOAT: IEEE rules, fmod with the sign of the left.
        {opIdAdd, mFloat(2.7f), mInt(5), "f7.7"},
        {opIdMod, mFloat(7.5f), mInt(2), "f1.5"},
        {opIdMod, mFloat(-7.5f), mInt(2), "f-1.5"},
        {opIdDiv, mFloat(1), mInt(0), "finf"},
        {opIdDiv, mFloat(0), mInt(0), "fnan"},
        {opIdMod, mFloat(5), mInt(0), "fnan"},
        {opIdSub, mFloat(1), mVec(0.25f, 9, 9, 9), "f0.75"},
        // VECTOR: a number on each component, a vector component by component.
        {opIdAdd, mVec(1, 2, 3, 4), mInt(1), "(2,3,4,5)"},
        {opIdDiv, mVec(2, 4, 6, 8), mInt(2), "(1,2,3,4)"},
        {opIdDiv, mVec(1, -1, 0, 2), mFloat(0), "(inf,-inf,nan,inf)"},
        {opIdMul, mVec(1, 2, 3, 4), mVec(2, 2, 2, 0), "(2,4,6,0)"},
        {opIdMod, mVec(7, -7, 5.5f, 1), mInt(3), "(1,-1,2.5,1)"},
        {opIdMod, mVec(7, 7, 7, 7), mVec(2, 3, 4, 5), "(1,1,3,2)"},
        {opIdDiv, mVec(1, 2, 3, 4), mInts({2}), "(0.5,1,1.5,2)"},
        {opIdSub, mVec(1, 1, 1, 1), mAtom("a"), "(0,0,0,0)"},
        // Numeric arrays: the left's length, the right reused cyclically.
        {opIdAdd, mInts({1, 2, 3, 4, 5}), mInts({10, 20}), "[11,22,13,24,15]"},
        {opIdAdd, mInts({1, 2}), mInts({}), "[1,2]"},
        {opIdAdd, mInts({}), mInts({1}), "[]"},
        {opIdAdd, mInts({1, 2}), mInt(10), "[11,12]"},
        {opIdAdd, mInts({1, 2}), mInts({1, 2, 3, 4}), "[2,4]"},
        {opIdAdd, mInts({1, 2}), mFloats({1.9f}), "[2,3]"},
        {opIdDiv, mInts({6, 7}), mInts({0, 2}), "[6,3]"},
        {opIdMod, mInts({7, -7, INT_MIN}), mInts({0, 3, -1}), "[7,-1,0]"},
        {opIdDiv, mInts({INT_MIN}), mInt(-1), "[-2147483648]"},
        {opIdMul, mFloats({1, 2}), mInt(2), "[f2,f4]"},
        {opIdDiv, mFloats({1, -1}), mFloats({0}), "[finf,f-inf]"},
        {opIdSub, mFloats({1, 2, 3}), mVecs({{1, 9, 9, 9}, {2, 9, 9, 9}}), "[f0,f0,f2]"},
        {opIdDiv, mVecs({{1, 2, 3, 4}, {2, 2, 2, 2}}), mInt(2), "[(0.5,1,1.5,2),(1,1,1,1)]"},
        {opIdAdd, mVecs({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}), mVecs({{0, 0, 0, 1}, {1, 0, 0, 0}}),
         "[(1,1,1,2),(3,2,2,2),(3,3,3,4)]"},
        {opIdMod, mVecs({{7, 8, 9, 10}}), mVec(4, 4, 4, 4), "[(3,0,1,2)]"},
        {opIdAdd, mVecs({}), mInt(1), "[]"},
        // Types without arithmetic: zeroed scalars, empty arrays, none.
        {opIdAdd, mAtom("x"), mInt(1), "''"},
        {opIdMul, mRef(hero), mInt(2), "null"},
        {opIdSub, mInst(eng), mInt(2), "null"},
        {opIdAdd, mAtoms({"a"}), mInt(1), "[]"},
        {opIdAdd, mRefs({hero}), mInt(1), "[]"},
        {opIdAdd, mInsts({eng}), mInt(1), "[]"},
        {opIdAdd, mList({mInt(1)}), mInt(1), "[]"},
        {opIdAdd, mNone(), mInt(1), "none"},
    });
}

// The plain form of a type without arithmetic writes the zero of its type,
// never whatever the temporaries' pool held before.
TEST_F(OpsArithmeticTest, PlainResultOfAnAtomIsTheEmptyAtom) {
    ExprRunner run;
    tempMark();
    Value junk = tempAtom(atomIntern("leftover"));
    tempRewind();
    Value result = run.eval(keep(binary(opIdAdd, cAtom("x"), cInt(1))));
    EXPECT_EQ(result.payload, junk.payload);  // the same cell, reused
    EXPECT_EQ(*valueAtomCell(result), 0);
}

TEST_F(OpsArithmeticTest, CompoundFormsWriteTheLeftAndGiveItBack) {
    struct Case {
        uint16_t op;
        Make left;
        Make right;
        const char* leftAfter;
    };
    const std::vector<Case> cases = {
        {opIdAddAssign, mInt(5), mFloat(2.7f), "7"},
        {opIdSubAssign, mFloat(1), mInt(3), "f-2"},
        {opIdMulAssign, mVec(1, 2, 3, 4), mInt(2), "(2,4,6,8)"},
        {opIdDivAssign, mInt(7), mInt(0), "7"},
        {opIdModAssign, mInt(7), mInt(0), "7"},
        {opIdModAssign, mInt(INT_MIN), mInt(-1), "0"},
        {opIdDivAssign, mVec(2, 4, 6, 8), mVec(2, 2, 2, 0), "(1,2,3,inf)"},
        {opIdAddAssign, mInts({1, 2, 3}), mInts({10, 20}), "[11,22,13]"},
        {opIdModAssign, mInts({7, 8}), mInts({0, 3}), "[7,2]"},
        {opIdAddAssign, mInts({1, 2}), mInts({}), "[1,2]"},
        {opIdMulAssign, mFloats({1, 2}), mFloat(0.5f), "[f0.5,f1]"},
        {opIdSubAssign, mVecs({{1, 1, 1, 1}}), mInt(1), "[(0,0,0,0)]"},
        {opIdAddAssign, mAtom("x"), mInt(1), "'x'"},
        {opIdAddAssign, mRef(hero), mInt(1), "@hero"},
        {opIdAddAssign, mAtoms({"a"}), mInt(1), "['a']"},
        {opIdAddAssign, mList({mInt(1)}), mInt(1), "[1]"},
    };
    ExprRunner run;
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        Value left = c.left();
        Value result = run.eval(keep(binary(c.op, constant(left), constant(c.right()))));
        EXPECT_EQ(result.payload, left.payload);
        EXPECT_EQ(renderValue(left), c.leftAfter);
    }
    // none stays none.
    EXPECT_EQ(run.text(keep(binary(opIdAddAssign, cNone(), cInt(1)))), "none");
}

// A plain operator never touches its operands; a compound one changes the
// elements where they stand, so an array sharing the block sees it.
TEST_F(OpsArithmeticTest, PlainCopiesCompoundWritesInPlace) {
    ExprRunner run;
    Value a = mInts({1, 2, 3})();
    Value shared = tempIntegersFrom(valueTypedCell<int32_t>(a));
    Value sum = run.eval(keep(binary(opIdAdd, constant(a), cInt(1))));
    EXPECT_EQ(renderValue(sum), "[2,3,4]");
    EXPECT_NE(valueArrayCell(sum)->data, valueArrayCell(a)->data);
    EXPECT_EQ(renderValue(a), "[1,2,3]");
    run.eval(keep(binary(opIdAddAssign, constant(a), cInt(1))));
    EXPECT_EQ(renderValue(shared), "[2,3,4]");
    // The left on the right: a += a doubles every element.
    run.eval(keep(binary(opIdAddAssign, constant(a), constant(a))));
    EXPECT_EQ(renderValue(a), "[4,6,8]");
    // A right sharing the left's block with a shorter count is read as it was.
    valueArrayCell(shared)->count = 2;
    run.eval(keep(binary(opIdAddAssign, constant(a), constant(shared))));
    EXPECT_EQ(renderValue(a), "[8,12,12]");
}

// A result landing on the cell of a stale left operand still reads the
// operand's elements.
TEST_F(OpsArithmeticTest, ResultOnTheOperandsOwnCell) {
    ExprRunner run;
    tempMark();
    Value stale = mInts({1, 2, 3})();
    tempRewind();
    Value result = run.eval(keep(binary(opIdMul, constant(stale), cInts({10}))));
    EXPECT_EQ(result.payload, stale.payload);
    EXPECT_EQ(renderValue(result), "[10,20,30]");
}

// Division and remainder by a constant divisor against the integer rules,
// over divisors and dividends at the edges of the range, with the dividend
// read from a local as loops do.
TEST_F(OpsArithmeticTest, DivisionByAConstantFollowsTheIntegerRules) {
    const int32_t divisors[] = {0, 1, -1, 2, 3, 7, 10, 1000, -7, 65537, 1 << 30, INT_MAX, INT_MIN};
    const int32_t dividends[] = {0, 1, -1, 6, 7, 8, -6, -7, -8, 999, -1001, 123456789, -987654321,
                                 INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1};
    ExprRunner run;
    run.frame.locals.data[0] = tempInteger(0);
    for (int32_t d : divisors) {
        CodeNode* quotient = keep(binary(opIdDiv, local(0), cInt(d)));
        CodeNode* remainder = keep(binary(opIdMod, local(0), cInt(d)));
        for (int32_t n : dividends) {
            SCOPED_TRACE(std::to_string(n) + " by " + std::to_string(d));
            *valueIntegerCell(run.frame.locals.data[0]) = n;
            EXPECT_EQ(renderValue(run.eval(quotient)), std::to_string(intDiv(n, d)));
            EXPECT_EQ(renderValue(run.eval(remainder)), std::to_string(intMod(n, d)));
        }
    }
}

// One operator node met with floats and then with integers gives each its
// own type's result.
TEST_F(OpsArithmeticTest, OperandTypesMayChangeBetweenRuns) {
    ExprRunner run;
    CodeNode* sum = keep(binary(opIdAdd, local(0), local(1)));
    CodeNode* below = keep(binary(opIdLess, local(0), local(1)));
    const struct {
        Make left, right;
        const char* sum;
        const char* below;
    } cases[] = {
        {mFloat(1.5f), mFloat(2), "f3.5", "1"},
        {mInt(INT_MAX), mInt(1), "-2147483648", "0"},
        {mInt(2), mFloat(2.5f), "4", "0"},
        {mInt(-3), mInt(-2), "-5", "1"},
    };
    for (const auto& c : cases) {
        run.frame.locals.data[0] = c.left();
        run.frame.locals.data[1] = c.right();
        EXPECT_EQ(renderValue(run.eval(sum)), c.sum);
        EXPECT_EQ(renderValue(run.eval(below)), c.below);
    }
}

// A constant's cell written through an alias divides by its new value.
TEST_F(OpsArithmeticTest, DivisionFollowsAConstantWrittenInPlace) {
    ExprRunner run;
    CodeNode* divisor = cInt(7);
    CodeNode* remainder = keep(binary(opIdMod, cInt(100), divisor));
    EXPECT_EQ(renderValue(run.eval(remainder)), "2");
    *valueIntegerCell(divisor->value) = 9;
    EXPECT_EQ(renderValue(run.eval(remainder)), "1");
    *valueIntegerCell(divisor->value) = 0;
    EXPECT_EQ(renderValue(run.eval(remainder)), "100");
}

TEST_F(OpsArithmeticTest, MinAndMax) {
    expectBinaryCases({
        {opIdMin, mInt(3), mFloat(2.5f), "f2.5"},
        {opIdMin, mInt(2), mFloat(2.5f), "2"},
        {opIdMax, mFloat(2.0f), mInt(2), "f2"},
        {opIdMax, mInt(2), mFloat(2.0f), "2"},
        {opIdMin, mFloat(NAN), mInt(1), "1"},
        {opIdMax, mInt(1), mFloat(NAN), "fnan"},
        {opIdMin, mAtom("a"), mInt(-1), "-1"},
        {opIdMax, mNone(), mInt(-1), "none"},
        {opIdMin, mInts({1, 5, 3}), mInt(2), "[1,2,2]"},
        {opIdMax, mInts({1, 5, 3}), mInts({4, 0}), "[4,5,4]"},
        {opIdMin, mInts({1, 5}), mInts({}), "[1,5]"},
        {opIdMax, mFloats({1, 5}), mFloats({3}), "[f3,f5]"},
        {opIdMin, mVecs({{1, 5, 0, 0}}), mVec(2, 2, 2, 2), "[(1,2,0,0)]"},
        {opIdMax, mVecs({{1, 5, 0, 0}, {3, 3, 3, 3}}), mVec(2, 2, 2, 2), "[(2,5,2,2),(3,3,3,3)]"},
        {opIdMin, mAtoms({"a"}), mInt(1), "[]"},
        {opIdMax, mList({mInt(1)}), mInt(1), "[]"},
    });
    // Between scalars the result is the chosen operand's own cell.
    ExprRunner run;
    Value two = tempInteger(2);
    EXPECT_EQ(run.eval(keep(binary(opIdMin, constant(two), cFloat(2.5f)))).payload, two.payload);
}

TEST_F(OpsArithmeticTest, LogAndPow) {
    expectBinaryCases({
        {opIdLog, mInt(8), mInt(2), "f3"},
        {opIdLog, mInt(100), mInt(10), "f2"},
        {opIdLog, mInt(5), mInt(1), "finf"},
        {opIdLog, mInt(-1), mInt(2), "fnan"},
        {opIdPow, mInt(2), mInt(10), "f1024"},
        {opIdPow, mFloat(4), mFloat(0.5f), "f2"},
        {opIdPow, mInts({3}), mNone(), "f1"},
    });
}

}  // namespace
