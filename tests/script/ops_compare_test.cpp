// Comparison operators: truth values between scalars, position lists for an
// array on the left.
#include <cmath>

#include "ops_test_support.h"

namespace {

// Checks what the comparison operators give, mostly through tables whose rows pair an operator and
// two operand makers with the expected result as text. A scalar on the left gives "1" or "0"; an
// array on the left gives the 1-based positions where the comparison holds, or none where its type
// lacks the operator. The left operand decides how the right is read, so swapping the operands can
// change the answer. One test keeps its nodes and swaps the operands in their locals, so a node
// meets several type pairs in turn.
class OpsCompareTest : public InterpTest {};

// The stale handle is made on the first call and kept, so the rows naming it share one handle.
// Being a function, it can be given to the operand makers by name, as hero is.
uint32_t gone() {
    static uint32_t h = staleHandle();
    return h;
}

// An INTEGER on the left truncates the right: 4 < 4.5 becomes 4 < 4 and gives 0, while 4.5 > 4
// stays a float comparison and gives 1. An ordering of vectors must hold on all four components,
// so (1,2,3,4) < (2,3,4,4) fails on 4 < 4, whereas one differing component is enough for "<>". A
// stale handle compares as null.
TEST_F(OpsCompareTest, ScalarLeft) {
    expectBinaryCases({
        {opIdLess, mInt(4), mFloat(4.5f), "0"},
        {opIdGreater, mFloat(4.5f), mInt(4), "1"},
        {opIdEqual, mInt(3), mFloat(3.9f), "1"},
        {opIdLessEqual, mInt(-1), mInt(-1), "1"},
        {opIdGreaterEqual, mInt(-2), mInt(-1), "0"},
        {opIdNotEqual, mInt(1), mInts({1, 2}), "0"},
        {opIdEqual, mFloat(NAN), mFloat(NAN), "0"},
        {opIdNotEqual, mFloat(NAN), mFloat(NAN), "1"},
        {opIdLess, mFloat(NAN), mInt(1), "0"},
        {opIdGreaterEqual, mFloat(NAN), mInt(1), "0"},
        {opIdEqual, mFloat(0.0f), mFloat(-0.0f), "1"},
        {opIdLess, mVec(1, 2, 3, 4), mVec(2, 3, 4, 5), "1"},
        {opIdLess, mVec(1, 2, 3, 4), mVec(2, 3, 4, 4), "0"},
        {opIdGreaterEqual, mVec(1, 2, 3, 4), mVec(1, 2, 3, 4), "1"},
        {opIdEqual, mVec(1, 1, 1, 1), mInt(1), "1"},
        {opIdNotEqual, mVec(1, 2, 3, 4), mVec(1, 2, 3, 5), "1"},
        {opIdEqual, mAtom("a"), mAtom("a"), "1"},
        {opIdNotEqual, mAtom("a"), mAtom("b"), "1"},
        {opIdLess, mAtom("a"), mAtom("b"), "0"},
        {opIdEqual, mAtom("TRUE"), mInt(5), "1"},
        {opIdEqual, mRef(hero), mAtom("hero"), "1"},
        {opIdEqual, mRef(hero), mAtoms({"hero", "x"}), "1"},
        {opIdEqual, mRef(nullptr), mAtom(""), "1"},
        {opIdEqual, mRef(hero), mRef(hero), "1"},
        {opIdNotEqual, mRef(hero), mRef(nullptr), "1"},
        {opIdEqual, mRef(gone), mRef(nullptr), "1"},
        {opIdLess, mRef(hero), mRef(hero), "0"},
        {opIdEqual, mInst(eng), mInst(eng), "1"},
        {opIdNotEqual, mInst(eng), mInst(eng), "0"},
        {opIdEqual, mInst(eng), mInst(hero), "0"},
        {opIdNotEqual, mInst(eng), mInst(hero), "1"},
        {opIdNotEqual, mInst(eng), mInst(nullptr), "1"},
        {opIdEqual, mInst(eng), mNone(), "0"},
        {opIdNotEqual, mInst(eng), mNone(), "1"},
        {opIdEqual, mInst(nullptr), mNone(), "1"},
        {opIdNotEqual, mInst(nullptr), mNone(), "0"},
        {opIdEqual, mInst(gone), mNone(), "1"},
        {opIdEqual, mInst(gone), mInst(nullptr), "1"},
        {opIdEqual, mInst(eng), mInsts({eng}), "1"},
        {opIdEqual, mInst(eng), mRef(eng), "0"},  // only an INSTANCE names an engine object
        {opIdLess, mInst(eng), mInst(eng), "0"},
        {opIdGreaterEqual, mInst(eng), mInst(eng), "0"},
        {opIdEqual, mNone(), mNone(), "0"},
        {opIdNotEqual, mNone(), mInt(1), "0"},
    });
}

// Operands read from locals, against a FLOAT constant too: the left operand
// decides how the right is read, whatever the types were at the last run.
TEST_F(OpsCompareTest, ScalarLocals) {
    struct Case {
        Make left, right;
        const char* less;       // left < right
        const char* notEqual;   // left <> right
        const char* belowHalf;  // left < 2.5
    } cases[] = {
        {mFloat(2.5f), mFloat(2.5f), "0", "0", "0"},
        {mFloat(2.4f), mInt(3), "1", "1", "1"},
        {mInt(2), mFloat(2.9f), "0", "0", "0"},
        {mFloat(NAN), mFloat(NAN), "0", "1", "0"},
        {mInt(3), mInt(4), "1", "1", "0"},
        {mFloat(-0.0f), mInt(0), "0", "0", "1"},
    };
    ExprRunner run;
    // Built once, outside the loop: the rows evaluate the same nodes, so anything a node kept from
    // the previous row's types must not affect the next. New nodes for each row would not meet a
    // change of types.
    CodeNode* less = keep(binary(opIdLess, local(0), local(1)));
    CodeNode* notEqual = keep(binary(opIdNotEqual, local(0), local(1)));
    // With the INTEGER 2 in local 0 the constant is read as 2, so 2 < 2 gives 0; the FLOAT 2.4 is
    // compared with the full 2.5 and gives 1.
    CodeNode* belowHalf = keep(binary(opIdLess, local(0), cFloat(2.5f)));
    for (const Case& c : cases) {
        run.frame.locals.data[0] = c.left();
        run.frame.locals.data[1] = c.right();
        SCOPED_TRACE(renderValue(run.frame.locals.data[0]) + " and " + renderValue(run.frame.locals.data[1]));
        EXPECT_EQ(renderValue(run.eval(less)), c.less);
        EXPECT_EQ(renderValue(run.eval(notEqual)), c.notEqual);
        EXPECT_EQ(renderValue(run.eval(belowHalf)), c.belowHalf);
    }
}

// A shorter right is reused cyclically: {1,2,3} = {1,0} compares 1 with 1, 2 with 0 and 3 with 1,
// which leaves position 1. An empty right matches nothing in a numeric array, but references read
// none as null, so {hero, null, hero} = none finds position 2. "[]" means the comparison held
// nowhere, "none" that the left's type does not have it, as with "<" on atoms.
TEST_F(OpsCompareTest, ArrayLeftGivesPositions) {
    expectBinaryCases({
        {opIdEqual, mInts({1, 2, 3}), mInts({1, 0}), "[1]"},
        {opIdNotEqual, mInts({1, 2, 3}), mInts({1, 0}), "[2,3]"},
        {opIdGreater, mInts({5, 1, 7, 2}), mInt(3), "[1,3]"},
        {opIdLess, mInts({5, 1}), mInts({9, 0, 9, 9}), "[1]"},
        {opIdLessEqual, mInts({}), mInt(3), "[]"},
        {opIdEqual, mInts({0, 1}), mNone(), "[]"},
        {opIdLess, mFloats({}), mInt(1), "[]"},
        {opIdLess, mFloats({1, 2}), mFloats({}), "[]"},
        {opIdNotEqual, mFloats({NAN, 1}), mFloat(1), "[1]"},
        {opIdGreaterEqual, mFloats({1.5f, 2.5f}), mInts({2}), "[2]"},
        {opIdGreaterEqual, mVecs({{1, 1, 1, 1}, {3, 3, 3, 3}, {3, 3, 3, 1}}), mInt(2), "[2]"},
        {opIdEqual, mVecs({{1, 2, 3, 4}, {1, 2, 3, 5}}), mVec(1, 2, 3, 4), "[1]"},
        {opIdEqual, mAtoms({"a", "b", "a"}), mAtom("a"), "[1,3]"},
        {opIdNotEqual, mAtoms({"a", "b"}), mAtoms({"a", "a"}), "[2]"},
        {opIdLess, mAtoms({"a"}), mAtom("b"), "none"},
        {opIdEqual, mRefs({hero, nullptr, hero}), mNone(), "[2]"},
        {opIdNotEqual, mRefs({hero, nullptr, hero}), mNone(), "[1,3]"},
        {opIdEqual, mRefs({hero, gone}), mNone(), "[2]"},
        {opIdEqual, mRefs({hero, nullptr}), mRef(hero), "[1]"},
        {opIdEqual, mRefs({hero, nullptr, hero}), mRefs({nullptr}), "[2]"},
        {opIdEqual, mRefs({hero, nullptr}), mAtom("hero"), "[1]"},
        {opIdNotEqual, mRefs({hero, nullptr}), mAtoms({"hero"}), "[2]"},
        {opIdGreater, mRefs({hero}), mRef(hero), "none"},
        {opIdEqual, mList({mInt(1), mAtom("a"), mFloat(2)}), mList({mInt(1), mAtom("a"), mInt(2)}), "[1,2]"},
        {opIdNotEqual, mList({mInt(1), mNone()}), mInt(1), "[2]"},
        {opIdLess, mList({mInt(1)}), mInt(2), "none"},
        {opIdEqual, mInsts({eng}), mInsts({eng}), "none"},
        {opIdLess, mInsts({eng}), mInt(1), "none"},
    });
}

}  // namespace
