// Container operators: count, flip, distinct, truth, extreme positions,
// last, the set operators, the searches and concatenation.
#include <cmath>

#include "ops_test_support.h"

namespace {

// Checks the operators that work on whole arrays, with tables of operand makers and expected text
// for the values, and separate tests for what text cannot show: which cell or block a result uses,
// which operand is evaluated first, and what happens when a conversion changes an operand midway.
// The set operators and concatenation take their element type from the left and convert the right
// to it. The searches look through the right operand and answer with 1-based positions, so 0 is
// free to mean "not found".
class OpsContainerTest : public InterpTest {};

// One stale handle, made on first use and shared by the rows that need a reference or instance
// whose object no longer exists.
uint32_t gone() {
    static uint32_t h = staleHandle();
    return h;
}

TEST_F(OpsContainerTest, UnaryOperators) {
    expectUnaryCases({
        {opIdFlip, mInts({1, 2, 3}), "[3,2,1]"},
        {opIdFlip, mFloats({}), "[]"},
        {opIdFlip, mVecs({{1, 1, 1, 1}, {2, 2, 2, 2}}), "[(2,2,2,2),(1,1,1,1)]"},
        {opIdFlip, mAtoms({"a", "b"}), "['b','a']"},
        {opIdFlip, mInsts({eng, nullptr}), "[null,@eng]"},
        {opIdFlip, mList({mInt(1), mAtom("a")}), "['a',1]"},
        {opIdFlip, mInt(5), "5"},
        {opIdCount, mRef(nullptr), "0"},
        {opIdCount, mFloats({}), "0"},
        {opIdCount, mFloat(2.5f), "0"},
        {opIdCount, mRefs({hero, nullptr, hero}), "3"},
        {opIdCount, mNone(), "0"},
        {opIdCaret, mAtoms({"a", "b", "a", "c", "b"}), "['a','b','c']"},
        {opIdCaret, mFloats({0.0f, -0.0f, NAN, NAN}), "[f0,fnan,fnan]"},
        {opIdCaret, mRefs({hero, nullptr, gone, hero}), "[@hero,null]"},
        {opIdCaret, mVecs({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 0}}), "[(1,2,3,4),(1,2,3,0)]"},
        {opIdCaret, mList({mInt(1), mInt(1), mAtom("a")}), "[1,'a']"},
        {opIdCaret, mInts({}), "[]"},
        {opIdCaret, mInt(1), "none"},
        {opIdCaret, mInsts({eng}), "none"},
        {opIdBool, mFloats({0.0f, 0.5f, NAN}), "[0,-1,-1]"},
        {opIdBool, mInt(7), "-1"},
        {opIdBool, mInts({}), "none"},
        {opIdBool, mNone(), "0"},
        {opIdBool, mAtom(""), "0"},
        {opIdBool, mRef(hero), "-1"},
        {opIdBool, mInsts({eng}), "-1"},
        {opIdBool, mInsts({}), "0"},
        {opIdBool, mVecs({{0, 0, 0, 0}, {0, 0, 0, 1}}), "[0,-1]"},
        {opIdBool, mRefs({hero, gone, nullptr}), "[-1,0,0]"},
        {opIdBool, mAtoms({"", "a"}), "[0,-1]"},
        {opIdBool, mList({mInt(0), mAtom("a"), mNone(), mFloats({})}), "[0,-1,0,0]"},
        {opIdMinIn, mInts({4, 1, 1, 9}), "2"},
        {opIdMaxIn, mInts({4, 9, 9}), "2"},
        {opIdMinIn, mVecs({{1, 1, 1, 1}, {0, 0, 0, 2}}), "1"},
        {opIdMaxIn, mVecs({{1, 1, 1, 1}, {2, 2, 2, 2}, {2, 3, 3, 3}}), "2"},
        {opIdMinIn, mFloats({NAN, 1}), "1"},
        {opIdMinIn, mFloats({2, NAN, 1}), "3"},
        {opIdMaxIn, mInts({}), "none"},
        {opIdMinIn, mAtoms({"a"}), "none"},
        {opIdMinIn, mInt(3), "none"},
        {opIdLast, mInts({4, 5}), "5"},
        {opIdLast, mVecs({{1, 2, 3, 4}}), "(1,2,3,4)"},
        {opIdLast, mInts({}), "none"},
        {opIdLast, mList({mInt(1), mAtom("a")}), "'a'"},
        {opIdLast, mInt(3), "3"},
        {opIdLast, mRef(nullptr), "null"},
    });
}

TEST_F(OpsContainerTest, LastAndCountOnObjectsAndInPlace) {
    FakeObject& o = fakeObject(atomIntern("hero"), {{"a", typeInteger}, {"b", typeFloat}});
    FakeObject& empty = fakeObject(atomIntern("hero"), {});
    ExprRunner run;
    Value ref = tempHandle(typeReference, o.handle);
    EXPECT_EQ(run.text(keep(unary(opIdCount, constant(ref)))), "2");
    // Comparing the payloads shows that the result is the cell of member "b" itself; comparing
    // text would also accept a copy.
    EXPECT_EQ(run.eval(keep(unary(opIdLast, constant(ref)))).payload, member(o, "b").payload);
    EXPECT_EQ(run.text(keep(unary(opIdLast, constant(tempHandle(typeReference, empty.handle))))), "none");
    // "last" of a typed array is the element itself: a write changes the array.
    Value a = mInts({4, 5})();
    Value last = run.eval(keep(unary(opIdLast, constant(a))));
    *valueIntegerCell(last) = 9;
    EXPECT_EQ(renderValue(a), "[4,9]");
    // Flip must build its result in a block of its own, because reversing in place would reorder
    // the operand as well.
    Value flipped = run.eval(keep(unary(opIdFlip, constant(a))));
    EXPECT_NE(valueArrayCell(flipped)->data, valueArrayCell(a)->data);
}

// The intersection keeps repeats from the left, so {1,2,2,3} with {2,3,4} gives [2,2,3], while the
// union drops them: {1,1,2} with {2,3,3} gives [1,2,3]. NaNs do not match each other, so only the
// zero survives {0, NaN} with {-0, NaN}. A scalar on either side counts as an array of one
// element.
TEST_F(OpsContainerTest, SetOperators) {
    expectBinaryCases({
        {opIdCaretMul, mInts({1, 2, 2, 3}), mInts({2, 3, 4}), "[2,2,3]"},
        {opIdCaretSub, mInts({1, 2, 2, 3}), mInts({2}), "[1,3]"},
        {opIdCaretAdd, mInts({1, 1, 2}), mInts({2, 3, 3}), "[1,2,3]"},
        {opIdCaretMul, mInt(2), mInts({1, 2}), "[2]"},
        {opIdCaretSub, mInts({1, 2}), mInts({}), "[1,2]"},
        {opIdCaretMul, mInts({1, 2}), mInts({}), "[]"},
        {opIdCaretAdd, mInts({}), mInts({}), "[]"},
        {opIdCaretAdd, mFloat(1.5f), mInt(2), "[f1.5,f2]"},
        {opIdCaretMul, mFloats({0.0f, NAN}), mFloats({-0.0f, NAN}), "[f0]"},
        {opIdCaretSub, mVecs({{1, 1, 1, 1}, {2, 2, 2, 2}}), mVec(1, 1, 1, 1), "[(2,2,2,2)]"},
        {opIdCaretAdd, mAtom("a"), mAtoms({"b", "a"}), "['a','b']"},
        {opIdCaretAdd, mRefs({nullptr}), mAtom("hero"), "[null,@hero]"},
        {opIdCaretMul, mRef(hero), mRefs({gone, hero}), "[@hero]"},
        {opIdCaretSub, mRefs({gone, hero}), mRefs({nullptr}), "[@hero]"},
        {opIdCaretAdd, mList({mInt(1)}), mList({mInt(1), mAtom("a")}), "[1,'a']"},
        {opIdCaretMul, mInsts({eng}), mInsts({eng}), "none"},
        {opIdCaretAdd, mInst(eng), mInt(1), "none"},
        {opIdCaretAdd, mNone(), mInts({1}), "none"},
    });
}

// The scans list the matching positions, the other two give a single position for a scalar left.
// There none reads as 0 and is found at position 2 of {3,0}, whereas a scan treats none as an
// empty list and gives "[]". When the negated search finds nothing, a scalar left gives 0 but an
// array left gives none.
TEST_F(OpsContainerTest, Searches) {
    expectBinaryCases({
        {opIdScan, mInt(3), mInts({3, 1, 3}), "[1,3]"},
        {opIdNotScan, mInts({1}), mInts({3, 1, 3}), "[1,3]"},
        {opIdScan, mInts({}), mInts({3, 1, 3}), "[]"},
        {opIdNotScan, mInts({}), mInts({3, 1, 3}), "[]"},
        {opIdScan, mNone(), mInts({0}), "[]"},
        {opIdScan, mInts({2}), mFloats({2.0f, 3}), "[1]"},
        {opIdScan, mAtom("hero"), mRefs({hero, nullptr, hero}), "[1,3]"},
        {opIdScan, mInt(1), mInsts({eng}), "none"},
        {opIdIn, mInt(2), mInts({5, 2, 2}), "2"},
        {opIdIn, mInt(7), mInts({5}), "0"},
        {opIdIn, mInts({2, 7}), mInts({5, 2}), "[2,0]"},
        {opIdIn, mNone(), mInts({3, 0}), "2"},
        {opIdIn, mFloat(1.5f), mFloats({1, 1.5f}), "2"},
        {opIdIn, mVec(1, 2, 3, 4), mVecs({{1, 2, 3, 0}, {1, 2, 3, 4}}), "2"},
        {opIdIn, mInt(1), mList({mAtom("a"), mInt(1)}), "2"},
        {opIdIn, mRef(hero), mRefs({nullptr, hero}), "2"},
        {opIdIn, mRef(gone), mRefs({hero, nullptr}), "2"},
        {opIdIn, mAtom("hero"), mRefs({nullptr, hero}), "2"},
        {opIdIn, mAtoms({"x", "hero"}), mRefs({hero}), "[0,1]"},
        {opIdIn, mInt(1), mInsts({eng}), "0"},
        {opIdIn, mInt(1), mInts({}), "0"},
        {opIdNotIn, mInt(5), mInts({5, 5, 6}), "3"},
        {opIdNotIn, mInt(5), mInts({5, 5}), "0"},
        {opIdNotIn, mInts({5, 6}), mInts({5, 5}), "1"},
        {opIdNotIn, mInts({5}), mInts({5}), "none"},
        {opIdNotIn, mInts({}), mInts({1}), "none"},
        {opIdNotIn, mInts({1}), mInts({}), "none"},
        {opIdNotIn, mAtom("a"), mInsts({eng}), "0"},
        {opIdIn, mInts({1}), mInt(1), "none"},
    });
}

// A search with a scalar right yields none before the left is evaluated.
TEST_F(OpsContainerTest, SearchEvaluatesTheRightFirst) {
    ExprRunner run;
    for (uint16_t op : {opIdIn, opIdNotIn, opIdScan, opIdNotScan}) {
        // The probes are emptied for each operator, since the count of 1 below would otherwise
        // include those of the operators before it.
        harness.probes.clear();
        EXPECT_EQ(run.text(keep(binary(op, probe(cInt(1)), cInt(3)))), "none");
        EXPECT_TRUE(harness.probes.empty());
        // With an array on the right the left is needed, and it must be evaluated exactly once.
        run.text(keep(binary(op, probe(cInt(1)), cInts({1}))));
        EXPECT_EQ(harness.probes.size(), 1u);
    }
}

// The left fixes the element type: {1} with 2.7 gives [1,2], and a number appended to a vector
// fills all four components. With none on the left there is no type to take from it, so a scalar
// right is dropped and gives "[]", while an array right supplies the elements.
TEST_F(OpsContainerTest, Concatenation) {
    expectBinaryCases({
        {opIdAppend, mInt(1), mInt(2), "[1,2]"},
        {opIdAppend, mInts({1}), mFloat(2.7f), "[1,2]"},
        {opIdAppend, mFloat(1.5f), mInts({2, 3}), "[1,2,3]"},
        {opIdAppend, mNone(), mInt(1), "[]"},
        {opIdAppend, mNone(), mNone(), "[]"},
        {opIdAppend, mNone(), mInts({1, 2}), "[1,2]"},
        {opIdAppend, mInts({1}), mNone(), "[1]"},
        {opIdAppend, mInts({}), mInts({}), "[]"},
        {opIdAppend, mAtom("a"), mAtom("b"), "['a','b']"},
        {opIdAppend, mList({mInt(1)}), mInts({2, 3}), "[1,2,3]"},
        {opIdAppend, mVec(1, 2, 3, 4), mInt(1), "[(1,2,3,4),(1,1,1,1)]"},
        {opIdAppend, mInsts({eng}), mInst(eng), "[@eng,@eng]"},
        {opIdAppend, mRefs({}), mAtom("hero"), "[@hero]"},
        {opIdAppend, mFloats({1}), mVecs({{2, 9, 9, 9}}), "[f1,f2]"},
    });
}

// Converting the right into references may run script code (a static
// instance's "new" branches) that changes the left array: the operator
// works on the left as it was and never reads the freed block.
Value* leftUnderTest;
// Stands in for the static instance service. It empties the left array in the middle of the
// operator, then returns a valid handle so that the conversion of the atom still succeeds.
uint32_t staticInstanceFreeingTheLeft(Atom) {
    arrayCellRelease(valueArrayCell(*leftUnderTest));
    return testObjects.heroHandle;
}

TEST_F(OpsContainerTest, RightConversionThatFreesTheLeft) {
    ExprRunner run;
    for (uint16_t op : {opIdCaretAdd, opIdCaretMul, opIdAppend}) {
        // Made anew for each operator, because the hook leaves the array empty.
        Value left = mRefs({hero, nullptr})();
        leftUnderTest = &left;
        objectServices.staticInstance = staticInstanceFreeingTheLeft;
        Value result = run.eval(keep(binary(op, constant(left), cAtom("hero"))));
        // Put back before the checks, so that neither they nor a later test can call the hook with
        // a pointer to a left that is gone.
        objectServices.staticInstance = testStaticInstance;
        // An empty left proves that the hook ran; the result below must still hold both of its
        // former elements where the operator keeps them.
        EXPECT_EQ(renderValue(left), "[]");
        EXPECT_EQ(renderValue(result), op == opIdCaretAdd ? "[@hero,null]" : op == opIdCaretMul ? "[@hero]"
                                                                                                 : "[@hero,null,@hero]");
    }
}

}  // namespace
