// Bitwise operations, vectors, xform2 and polar.
#include <climits>

#include "builtins_test_support.h"
#include "script/builtins_bitwise.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

using BitwiseBuiltins = ValueTest;

// Holds the outcome as text, worked out when the row is built; the loop at the end of the test
// only compares.
struct Case {
    const char* label;
    std::string got;
    const char* want;
};

// Shift counts use their low five bits: 33 acts as 1, and -1 acts as 31, which moves 1 into the
// sign bit. With arrays the first operand sets the length and the second repeats, so {1, 2, 4, 8}
// or {16, 32} gives 17, 34, 20, 40, while a scalar first operand against two elements gives just
// [3]. Floats are cut toward zero first: -2.5 counts as -2, and nob of 2.5 is the complement of 2,
// -3.
TEST_F(BitwiseBuiltins, Table) {
    // For xform2 with a matrix vector (a, b, c, d), the new x is a*x + c*y and the new y is b*x +
    // d*y. So (0, 1, -1, 0) turns (1, 0) into (0, 1), and z and w pass through. Polar measures
    // radians from the y axis toward x: (1, 0) gives a quarter turn, 1.5708, and (-1, 0) three
    // quarters, 4.71239. It expects unit length, so (0, 2) yields NaN.
    const Case cases[] = {
        {"or", builtinRun(builtinOr, {tempInt(6), tempInt(3)}), "7"},
        {"and", builtinRun(builtinAnd, {tempInt(6), tempInt(3)}), "2"},
        {"nand is a and not b", builtinRun(builtinNand, {tempInt(6), tempInt(3)}), "4"},
        {"xor", builtinRun(builtinXor, {tempInt(6), tempInt(3)}), "5"},
        {"shl count mod 32", builtinRun(builtinShl, {tempInt(1), tempInt(33)}), "2"},
        {"shl into the sign bit", builtinRun(builtinShl, {tempInt(1), tempInt(31)}), "-2147483648"},
        {"shl negative count", builtinRun(builtinShl, {tempInt(1), tempInt(-1)}), "-2147483648"},
        {"shl of a negative", builtinRun(builtinShl, {tempInt(-1), tempInt(4)}), "-16"},
        {"shr arithmetic", builtinRun(builtinShr, {tempInt(-8), tempInt(1)}), "-4"},
        {"shr by 31", builtinRun(builtinShr, {tempInt(INT_MIN), tempInt(31)}), "-1"},
        {"float operand truncated", builtinRun(builtinOr, {tempFloat(2.9f), tempInt(1)}), "3"},
        {"atom operand", builtinRun(builtinAnd, {tempAtom("x"), tempInt(3)}), "1"},
        {"one argument", builtinRun(builtinOr, {tempInt(6)}), "none"},
        {"arrays, second repeats", builtinRun(builtinOr, {tempInts({1, 2, 4, 8}), tempInts({16, 32})}),
         "[17,34,20,40]"},
        {"first operand's length rules", builtinRun(builtinOr, {tempInt(1), tempInts({2, 4})}), "[3]"},
        {"empty second operand copies", builtinRun(builtinAnd, {tempInts({7, 7}), tempInts({})}), "[7,7]"},
        {"empty first operand", builtinRun(builtinXor, {tempInts({}), tempInt(5)}), "[]"},
        {"array shifts", builtinRun(builtinShl, {tempInts({1, 1, 3}), tempInts({33, -1})}), "[2,-2147483648,6]"},
        {"floats converted", builtinRun(builtinOr, {tempFloats({1.5f, -2.5f}), tempInt(0)}), "[1,-2]"},
        {"nob", builtinRun(builtinNob, {tempInt(0)}), "-1"},
        {"nob array", builtinRun(builtinNob, {tempInts({0, -1})}), "[-1,0]"},
        {"nob floats", builtinRun(builtinNob, {tempFloats({2.5f})}), "[-3]"},
        {"nob nothing", builtinRun(builtinNob, {}), "none"},
        {"vectors repeat short arrays", builtinRun(builtinVectors, {tempFloats({1, 2, 3}), tempFloats({10})}),
         "[(1,10,0,0),(2,10,0,0),(3,10,0,0)]"},
        {"vectors empty component", builtinRun(builtinVectors, {tempFloats({}), tempFloats({5})}), "[(0,5,0,0)]"},
        {"vectors four", builtinRun(builtinVectors, {tempInts({1}), tempInt(2), tempFloat(3), tempFloats({4, 5})}),
         "[(1,2,3,4),(1,2,3,5)]"},
        {"vectors five", builtinRun(builtinVectors, {tempInt(1), tempInt(2), tempInt(3), tempInt(4), tempInt(5)}),
         "[]"},
        {"vectors none", builtinRun(builtinVectors, {}), "[]"},
        {"xform2 point", builtinRun(builtinXform2, {tempVector(0, 1, -1, 0), tempVector(1, 0, 7, 9)}), "(0,1,7,9)"},
        {"xform2 scaling", builtinRun(builtinXform2, {tempVector(2, 0, 0, 3), tempFloat(5)}), "(10,15,5,5)"},
        {"xform2 interleaved drops odd float",
         builtinRun(builtinXform2, {tempVector(0, 1, -1, 0), tempFloats({1, 0, 0, 1, 9})}), "[f0,f1,f-1,f0]"},
        {"xform2 vectors keep z and w",
         builtinRun(builtinXform2, {tempVector(0, 1, -1, 0), tempVectors({{1, 0, 5, 6}})}), "[(0,1,5,6)]"},
        {"xform2 one argument", builtinRun(builtinXform2, {tempVector(1, 0, 0, 1)}), "none"},
        {"polar right", builtinRun(builtinPolar, {tempVector(1, 0, 0, 0)}), "f1.5708"},
        {"polar left", builtinRun(builtinPolar, {tempVector(-1, 0, 0, 0)}), "f4.71239"},
        {"polar up", builtinRun(builtinPolar, {tempInt(0), tempInt(1)}), "f0"},
        {"polar not normalised", builtinRun(builtinPolar, {tempInt(0), tempInt(2)}), "fnan"},
        {"polar vectors", builtinRun(builtinPolar, {tempVectors({{1, 0, 0, 0}, {0, 1, 0, 0}})}), "[f1.5708,f0]"},
        {"polar two arrays", builtinRun(builtinPolar, {tempFloats({-1, 0, 5}), tempFloats({0, 1})}), "[f4.71239,f0]"},
        {"polar nothing", builtinRun(builtinPolar, {}), "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// Two FLOATS arrays are transformed where they stand; results of the other
// forms are new arrays and leave their argument alone.
TEST_F(BitwiseBuiltins, InPlaceOnlyWhereStated) {
    // One element longer than ys, so the last x has no partner and must come through unchanged as
    // 3.
    Value xs = globalCopy("xs", tempFloats({1, 0, 3}));
    Value ys = globalCopy("ys", tempFloats({0, 1}));
    // The call gives back nothing; its effect is seen in the two variables alone.
    EXPECT_EQ(builtinRun(builtinXform2, {tempVector(0, 1, -1, 0), xs, ys}), "none");
    // The pairs are (1, 0) and (0, 1), turning into (0, 1) and (-1, 0).
    EXPECT_EQ(renderValue(xs), "[f0,f-1,f3]");
    // Shows that each new y is worked out from the old x. Using the x already overwritten with 0
    // would make the first element 0 instead of 1.
    EXPECT_EQ(renderValue(ys), "[f1,f0]");

    // Turning this pair would give (0, 1), so writing the result back into the argument would
    // show.
    Value pairs = globalCopy("pairs", tempFloats({1, 0}));
    builtinRun(builtinXform2, {tempVector(0, 1, -1, 0), pairs});
    EXPECT_EQ(renderValue(pairs), "[f1,f0]");

    Value bits = globalCopy("bits", tempInts({1, 2}));
    EXPECT_EQ(builtinRun(builtinOr, {bits, tempInt(4)}), "[5,6]");
    // Also checks the call before it: had that one stored 5 and 6 in bits, this would give
    // [-6,-7].
    EXPECT_EQ(builtinRun(builtinNob, {bits}), "[-2,-3]");
    EXPECT_EQ(renderValue(bits), "[1,2]");
}

}  // namespace
