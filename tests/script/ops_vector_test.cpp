// Vector lengths, cross products and the two dot products.
#include "ops_test_support.h"

namespace {

class OpsVectorTest : public InterpTest {};

// An integer operand is spread over four components: 3 gives sqrt(4 * 9) = 6. An array of numbers
// counts as one vector of any length, while an array of vectors gives one result for each.
TEST_F(OpsVectorTest, Lengths) {
    expectUnaryCases({
        {opIdLen, mInts({3, 4}), "f5"},
        {opIdLenSqr, mInts({3, 4}), "f25"},
        {opIdLen, mInts({}), "f0"},
        {opIdLen, mFloats({0.5f, 0.5f, 0.5f, 0.5f}), "f1"},
        {opIdLen, mVec(1, 2, 2, 0), "f3"},
        {opIdLen, mVec(1, 1, 1, 1), "f2"},
        {opIdLen, mInt(3), "f6"},
        {opIdLenSqr, mInt(3), "f36"},
        {opIdLenSqr, mVecs({{1, 2, 2, 0}, {0, 0, 0, 2}}), "[f9,f4]"},
        {opIdLen, mVecs({{3, 4, 0, 0}}), "[f5]"},
        {opIdLen, mVecs({}), "[]"},
        {opIdLen, mNone(), "f0"},
        {opIdLenSqr, mList({mVec(1, 1, 0, 0)}), "f2"},
        // Sums in double: 46341² overflows 32 bits, and the float sum keeps it.
        {opIdLenSqr, mInts({46341}), "f2.14749e+09"},
    });
}

// The cross product ignores w and returns it as 0. A shorter right array starts again from its
// beginning, so the third left vector meets the first right one. An empty right array leaves the
// left unchanged for cross but gives an empty result for the other two. On vectors opIdOuter sums
// all four products (10) and opIdDot leaves out w (6). Between number arrays opIdOuter stops at
// the shorter one: 1 * 4 + 2 * 5 = 14.
TEST_F(OpsVectorTest, Products) {
    expectBinaryCases({
        {opIdCross, mVec(1, 0, 0, 0), mVec(0, 1, 0, 0), "(0,0,1,0)"},
        {opIdCross, mVec(1, 0, 0, 7), mVec(0, 1, 0, 9), "(0,0,1,0)"},
        {opIdCross, mInt(1), mVec(0, 1, 0, 0), "(-1,0,1,0)"},
        {opIdCross, mVecs({{1, 0, 0, 0}, {0, 1, 0, 0}}), mVec(0, 0, 1, 0), "[(0,-1,0,0),(1,0,0,0)]"},
        {opIdCross, mVecs({{1, 0, 0, 0}, {0, 1, 0, 0}}), mVecs({}), "[(1,0,0,0),(0,1,0,0)]"},
        {opIdCross, mVecs({{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}), mVecs({{0, 1, 0, 0}, {0, 0, 1, 0}}),
         "[(0,0,1,0),(0,-1,0,0),(0,0,1,0)]"},
        {opIdCross, mVecs({}), mVec(1, 0, 0, 0), "[]"},
        {opIdOuter, mInts({1, 2, 3}), mFloats({4, 5}), "f14"},
        {opIdOuter, mFloats({1, 2}), mInt(3), "f3"},
        {opIdOuter, mInts({}), mFloats({4, 5}), "f0"},
        {opIdOuter, mVec(1, 2, 3, 4), mVec(1, 1, 1, 1), "f10"},
        {opIdOuter, mVecs({{1, 2, 3, 4}, {1, 0, 0, 0}}), mVecs({{1, 1, 1, 1}}), "[f10,f1]"},
        {opIdOuter, mVecs({{1, 2, 3, 4}}), mVecs({}), "[]"},
        {opIdOuter, mAtoms({"a"}), mInt(2), "f8"},
        {opIdDot, mVec(1, 2, 3, 4), mVec(1, 1, 1, 1), "f6"},
        {opIdDot, mVecs({{1, 2, 3, 4}, {1, 0, 0, 0}}), mVecs({{1, 1, 1, 1}}), "[f6,f1]"},
        {opIdDot, mVecs({{1, 2, 3, 4}}), mInts({}), "[]"},
        {opIdDot, mVecs({{1, 2, 3, 4}}), mInt(2), "[f12]"},
        {opIdDot, mInts({1, 2}), mInt(3), "f9"},
    });
}

}  // namespace
