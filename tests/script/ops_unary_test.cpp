// The unary maths operators over every operand type, and the numeric
// primitives the operators share.
#include <climits>
#include <cmath>
#include <functional>

#include "core/maths.h"
#include "core/random.h"
#include "core/vector.h"
#include "script/temporaries.h"
#include "interp_test_support.h"

namespace {

class OpsUnaryTest : public InterpTest {};

// The operand is a factory because the table below is initialised at namespace scope, before a
// fixture has set up the value system.
struct UnaryCase {
    uint16_t op;
    std::function<Value()> operand;
    const char* expected;
};

// A leading f in the expected text marks a FLOAT. Integer results wrap at 32 bits: 65536 squared
// is 2^32, which leaves 0, and INT_MIN has no positive counterpart, so abs and negate give it
// back. The trigonometric operators take radians, so sin of 90 is 0.893997 and not 1. Wrapping
// degrees keeps both ends of -180 to 180: 540 - 360 stops at 180, while -541 + 360 = -181 needs
// one more step to reach 179.
const UnaryCase unaryCases[] = {
    // INTEGER operands: integer forms stay integers, the others become floats.
    {opIdSin, [] { return tempInteger(90); }, "f0.893997"},
    {opIdDeg, [] { return tempInteger(1); }, "f57.2958"},
    {opIdAtan, [] { return tempInteger(1); }, "f0.785398"},
    {opIdAbs, [] { return tempInteger(-5); }, "5"},
    {opIdAbs, [] { return tempInteger(INT_MIN); }, "-2147483648"},
    {opIdNegate, [] { return tempInteger(INT_MIN); }, "-2147483648"},
    {opIdNegate, [] { return tempInteger(3); }, "-3"},
    {opIdSqr, [] { return tempInteger(65536); }, "0"},
    {opIdSqr, [] { return tempInteger(-12); }, "144"},
    {opIdSgn, [] { return tempInteger(-7); }, "-1"},
    {opIdSgn, [] { return tempInteger(0); }, "0"},
    {opIdDegClp, [] { return tempInteger(540); }, "180"},
    {opIdDegClp, [] { return tempInteger(-541); }, "179"},
    {opIdSqrt, [] { return tempInteger(-1); }, "fnan"},
    {opIdExp, [] { return tempInteger(0); }, "f1"},
    {opIdRad, [] { return tempInteger(180); }, "f3.14159"},
    // FLOAT operands.
    {opIdSgn, [] { return tempFloat(-0.0f); }, "f-0"},
    {opIdSgn, [] { return tempFloat(NAN); }, "f1"},
    {opIdSgn, [] { return tempFloat(-3.5f); }, "f-1"},
    {opIdDegClp, [] { return tempFloat(-190.5f); }, "f169.5"},
    {opIdAcos, [] { return tempFloat(2.0f); }, "fnan"},
    {opIdAbs, [] { return tempFloat(-2.25f); }, "f2.25"},
    {opIdSqr, [] { return tempFloat(1.5f); }, "f2.25"},
    {opIdCos, [] { return tempFloat(0.0f); }, "f1"},
    {opIdTan, [] { return tempFloat(0.0f); }, "f0"},
    {opIdAsin, [] { return tempFloat(1.0f); }, "f1.5708"},
    // VECTOR operands: every component, w included.
    {opIdNegate, [] { return tempVector(1, -2, 3, 0); }, "(-1,2,-3,-0)"},
    {opIdSgn, [] { return tempVector(-2, 0, 3, -0.5f); }, "(-1,0,1,-1)"},
    {opIdDegClp, [] { return tempVector(370, -370, 0, 720); }, "(10,-10,0,0)"},
    {opIdSqrt, [] { return tempVector(4, 9, 16, 25); }, "(2,3,4,5)"},
    // Arrays: element by element, into a new array of the operand's length.
    {opIdAbs, [] { return tempInts({-1, 2}); }, "[1,2]"},
    {opIdSqrt, [] { return tempInts({4, 2}); }, "[f2,f1.41421]"},
    {opIdExp, [] { return tempInts({0, 1}); }, "[f1,f2.71828]"},
    {opIdNegate, [] { return tempInts({}); }, "[]"},
    {opIdSgn, [] { return tempFloats({-4, 0, 2}); }, "[f-1,f0,f1]"},
    {opIdNegate, [] { return tempVectors({{1, 2, 3, 4}, {0, -1, 0, 1}}); }, "[(-1,-2,-3,-4),(-0,1,-0,-1)]"},
    // Other types come back as they are.
    {opIdSin, [] { return tempAtom(atomIntern("a")); }, "'a'"},
    {opIdSin, [] { return tempAtoms({atomIntern("a")}); }, "['a']"},
    {opIdSin, [] { return Value{typeNone, nullptr}; }, "none"},
    {opIdAbs, [] { return tempList({tempInteger(-1)}); }, "[-1]"},
    {opIdNegate, [] { return tempHandle(typeReference, 0); }, "null"},
};

TEST_F(OpsUnaryTest, EveryOperatorOnEveryOperandType) {
    ExprRunner run;
    for (const UnaryCase& c : unaryCases) {
        Value operand = c.operand();
        std::string before = renderValue(operand);
        CodeNode* n = keep(unary(c.op, constant(operand)));
        SCOPED_TRACE(std::to_string(c.op) + " of " + before);
        Value result = run.eval(n);
        EXPECT_EQ(renderValue(result), c.expected);
        EXPECT_EQ(renderValue(operand), before);  // the operand is never changed
        // Relies on the numeric order of the type constants: the single numeric types lie up to
        // typeVector and their arrays between typeIntegers and typeVectors, with typeNone taken
        // out by its own test. For any other type the result must carry the operand's own payload
        // pointer, not merely equal text.
        bool applies = operand.type != typeNone && (operand.type <= typeVector || (operand.type >= typeIntegers &&
                                                                                   operand.type <= typeVectors));
        if (!applies) {
            EXPECT_EQ(result.payload, operand.payload);  // the operand itself
        }
    }
}

// Float results to the digits a float holds.
std::string digits(float f) {
    char buf[32];
    // Eight significant digits show differences that the six of renderValue hide: sin of 90 reads
    // 0.89399666 here and f0.893997 there.
    snprintf(buf, sizeof buf, "%.8g", double(f));
    return buf;
}

TEST_F(OpsUnaryTest, ExactFloatResults) {
    ExprRunner run;
    // The result cell is read as a float without looking at its type, so use this only for
    // operators that turn the operand into a FLOAT.
    auto eval = [&](uint16_t op, Value v) { return digits(*valueFloatCell(run.eval(keep(unary(op, constant(v)))))); };
    EXPECT_EQ(eval(opIdSin, tempInteger(90)), "0.89399666");
    EXPECT_EQ(eval(opIdDeg, tempInteger(1)), "57.29578");
    EXPECT_EQ(eval(opIdAtan, tempInteger(1)), "0.78539819");
    EXPECT_EQ(eval(opIdRad, tempInteger(180)), "3.1415927");
    EXPECT_EQ(eval(opIdExp, tempInteger(1)), "2.7182817");
    // Radians use the float nearest 1/180, not the exact 1/180.
    EXPECT_EQ(radiansFromDegrees(180.0f), 3.14159274f);
    // The expected value widens the float constant to double, multiplies in double and narrows
    // once at the end; rounding at an earlier step could change the last bit.
    EXPECT_EQ(radiansFromDegrees(90.0f), float((anglePi * 90.0) * double(0.0055555557f)));
    EXPECT_EQ(degreesFromRadians(1.0f), float(180.0 / anglePi));
}

// The result array may land on a rewound temporary that a stale value still
// names; the operand's elements stay readable while the result is written.
TEST_F(OpsUnaryTest, ResultOnTheOperandsOwnCell) {
    ExprRunner run;
    // Rewinding to the mark hands the slot back while stale still points at it, so the next
    // temporary made can take the same cell.
    tempMark();
    Value stale = tempInts({-1, -2, -3});
    tempRewind();
    Value result = run.eval(keep(unary(opIdSqrt, constant(stale))));
    // Proves that result and operand really share a cell; without that overlap the check on the
    // elements would show nothing about reading and writing in place.
    EXPECT_EQ(result.payload, stale.payload);
    EXPECT_EQ(renderValue(result), "[fnan,fnan,fnan]");
    tempMark();
    Value stale2 = tempInts({4, 9});
    tempRewind();
    // Abs keeps integers where sqrt turned them into floats, so the shared cell is tried both with
    // and without a change of element type.
    EXPECT_EQ(renderValue(run.eval(keep(unary(opIdAbs, constant(stale2))))), "[4,9]");
}

// Both ends of the range stay as they are, and a value that lands on an end keeps its sign: 540
// gives 180 but -540 gives -180. The extremes check that the wrap does not overflow: INT_MAX is
// 5965232 * 360 + 127, so it leaves 127, and INT_MIN, one further from zero, leaves -128.
TEST(OperatorPrimitives, AngleWrapInt) {
    const int32_t cases[][2] = {
        {0, 0},       {180, 180},   {-180, -180}, {181, -179},  {-181, 179},     {360, 0},       {540, 180},
        {541, -179},  {-540, -180}, {-541, 179},  {720, 0},     {INT_MAX, 127},  {INT_MIN, -128}, {190, -170},
        {-190, 170},
    };
    for (auto& c : cases) EXPECT_EQ(angleWrapInt(c[0]), c[1]) << c[0];
}

// The stepping the wrap stands for: add 360 below -180, then subtract it above 180.
float angleWrapStepping(float x) {
    while (x < -180) x += 360;
    while (x > 180) x -= 360;
    // The input must be finite and of moderate size. Infinity less 360 is still infinity, and once
    // neighbouring floats lie more than 720 apart, x - 360 rounds back to x, so the loop would not
    // end. NaN fails both comparisons and comes straight back.
    return x;
}

// Large inputs are wrapped by their exact float value: 67108864 is 186413 * 360 + 184, and 184 is
// past the end, so the result is -176. Likewise 1e9 leaves 280, which becomes -80. Infinities and
// NaN give NaN.
TEST(OperatorPrimitives, AngleWrapFloat) {
    const float cases[][2] = {
        {0, 0},         {180, 180},     {-180, -180},   {-540, -180},     {540, 180},     {190, -170},
        {-190, 170},    {721.5f, 1.5f}, {-190.5f, 169.5f}, {67108864.0f, -176}, {1e9f, -80}, {-1e9f, 80},
        {3e38f, 152},
    };
    for (auto& c : cases) EXPECT_EQ(angleWrapFloat(c[0]), c[1]) << c[0];
    EXPECT_TRUE(std::isnan(angleWrapFloat(INFINITY)));
    EXPECT_TRUE(std::isnan(angleWrapFloat(-INFINITY)));
    EXPECT_TRUE(std::isnan(angleWrapFloat(NAN)));
    // The sign bit is tested because -0.0f == 0.0f, so a plain comparison would not notice a lost
    // sign.
    EXPECT_EQ(std::signbit(angleWrapFloat(-0.0f)), true);
}

// Up to 2^26 the closed form gives exactly what the stepping gives.
TEST(OperatorPrimitives, AngleWrapFloatMatchesTheStepping) {
    // A fixed seed lets a failing value be met again on the next run.
    rngSeed(7);
    for (int i = 0; i < 2300; i++) {
        // Two draws are packed into one 30-bit number, which needs each draw to stay below 2^15.
        // Dividing by 2^30 brings it to 0..1, and the next steps stretch that to -scale..scale.
        int32_t bits = rngNext() << 15 | rngNext();
        // The first 2000 values stay within 4096; the last 300 reach up to 2^26, where the
        // stepping takes as many as 186,000 rounds for one value.
        float scale = i < 2000 ? 4096.0f : 67108864.0f;
        float x = (float(bits) / 1073741824.0f * 2.0f - 1.0f) * scale;
        // Every third value is a whole number of degrees, so that results exactly on an end of the
        // range can come up.
        if (i % 3 == 0) x = std::round(x);
        ASSERT_EQ(angleWrapFloat(x), angleWrapStepping(x)) << x;
    }
    // The floats right beside the ends of the range, then the largest sizes. 180.00002 must wrap
    // to just above -180, while 539.99994 takes one step and stays just below 180. 67108860 is
    // 186413 * 360 + 180, so it must stop at exactly 180.
    for (float x : {180.00002f, -180.00002f, 539.99994f, -539.99994f, 67108864.0f, -67108864.0f, 67108860.0f})
        EXPECT_EQ(angleWrapFloat(x), angleWrapStepping(x)) << x;
}

// Zero keeps its sign and NaN counts as positive, the same results the operator table above
// expects of opIdSgn on floats.
TEST(OperatorPrimitives, Signs) {
    EXPECT_EQ(intSign(INT_MIN), -1);
    EXPECT_EQ(intSign(5), 1);
    EXPECT_TRUE(std::signbit(floatSign(-0.0f)));
    EXPECT_FALSE(std::signbit(floatSign(0.0f)));
    EXPECT_EQ(floatSign(-INFINITY), -1.0f);
    EXPECT_EQ(floatSign(NAN), 1.0f);
}

TEST(OperatorPrimitives, VectorArithmetic) {
    Vector4 a{1, -2, 3, 0};
    auto text = [](Vector4 v) { return renderVector(v); };
    EXPECT_EQ(text(vectorAdd(a, {1, 1, 1, 1})), "(2,-1,4,1)");
    EXPECT_EQ(text(vectorSub(a, {1, 1, 1, 1})), "(0,-3,2,-1)");
    EXPECT_EQ(text(vectorMul(a, {2, 2, 2, 2})), "(2,-4,6,0)");
    // The remainder takes the sign of the left side, as fmod does: -7 by 3 is -1, not 2.
    EXPECT_EQ(text(vectorMod({7, -7, 5.5f, 1}, {3, 3, 2, 1})), "(1,-1,1.5,0)");
    EXPECT_EQ(text(vectorAddScalar(a, 1)), "(2,-1,4,1)");
    EXPECT_EQ(text(vectorSubScalar(a, 1)), "(0,-3,2,-1)");
    EXPECT_EQ(text(vectorMulScalar(a, -1)), "(-1,2,-3,-0)");
    EXPECT_EQ(text(vectorDivScalar({2, 4, -8, 1}, 2)), "(1,2,-4,0.5)");
    // A zero divisor is not caught; each component follows IEEE division, so 1/0 is inf, -1/0 is
    // -inf and 0/0 is nan.
    EXPECT_EQ(text(vectorDivScalar({1, -1, 0, 2}, 0)), "(inf,-inf,nan,inf)");
    EXPECT_EQ(text(vectorModScalar({7, -7, 2, 9}, 4)), "(3,-3,2,1)");
    EXPECT_EQ(text(vectorNegate(a)), "(-1,2,-3,-0)");
    EXPECT_EQ(text(vectorSign({-2, 0, 3, -0.5f})), "(-1,0,1,-1)");
    EXPECT_EQ(text(angleWrapVector({370, -370, 0, 720})), "(10,-10,0,0)");
}

class OperatorEqualityTest : public ValueTest {};

// Equality differs by type. Single floats compare by their bits, so 0 and -0 differ and a NaN
// equals the same NaN; vector components compare as numbers, which turns both answers round. Types
// must match, so integer 3 is not float 3.
TEST_F(OperatorEqualityTest, ValueEquals) {
    Value ints = tempInts({1, 2});
    // Made from the first array's cell, so both values name one element block. Arrays are equal
    // when they share the block, not when separate blocks hold the same numbers.
    Value sameBlock = tempIntegersFrom(valueTypedCell<int32_t>(ints));
    // A handle whose object is gone compares equal to the null handle 0.
    uint32_t gone = staleHandle();
    struct Case {
        Value a, b;
        bool equal;
    };
    const Case cases[] = {
        {tempFloat(0.0f), tempFloat(-0.0f), false},
        {tempFloat(NAN), tempFloat(NAN), true},  // the same bits
        {tempInteger(3), tempInteger(3), true},
        {tempInteger(3), tempFloat(3), false},
        {ints, tempInts({1, 2}), false},
        {ints, sameBlock, true},
        {tempVector(1, 2, 3, 4), tempVector(1, 2, 3, 5), false},
        {tempVector(0, 2, 3, 4), tempVector(-0.0f, 2, 3, 4), true},
        {tempVector(NAN, 2, 3, 4), tempVector(NAN, 2, 3, 4), false},
        {Value{typeNone, nullptr}, Value{typeNone, nullptr}, true},
        {tempAtom(atomIntern("a")), tempAtom(atomIntern("a")), true},
        {tempHandle(typeReference, gone), tempHandle(typeReference, 0), true},
        {tempHandle(typeReference, testObjects.heroHandle), tempHandle(typeReference, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(renderValue(c.a) + " vs " + renderValue(c.b));
        EXPECT_EQ(valueEquals(c.a, c.b), c.equal);
    }
}

// Each search gives the index of the first element that fits, or -1 when none does, which includes
// an empty array.
TEST_F(OperatorEqualityTest, ArraySearches) {
    Value floats = tempFloats({2, 2, 3});
    EXPECT_EQ(arrayFindFloatNotEqual(valueTypedCell<float>(floats), 2.0f), 2);
    EXPECT_EQ(arrayFindFloatNotEqual(valueTypedCell<float>(tempFloats({})), 2.0f), -1);
    // NaN differs from itself here, so index 0 is found, although valueEquals treats two equal NaN
    // floats as the same.
    EXPECT_EQ(arrayFindFloatNotEqual(valueTypedCell<float>(tempFloats({NAN})), NAN), 0);
    Value ints = tempInts({5, 5, 6});
    EXPECT_EQ(arrayFindIntNotEqual(valueArrayCell(ints), 5), 2);
    EXPECT_EQ(arrayFindIntNotEqual(valueArrayCell(ints), 6), 0);
    Value vectors = tempVectors({{1, 2, 3, 4}, {1, 2, 3, 5}});
    EXPECT_EQ(arrayFindVectorNotEqual(valueTypedCell<Vector4>(vectors), {1, 2, 3, 4}), 1);
    Value list = tempList({tempInteger(1), tempFloat(1)});
    // The integer 1 at index 0 is passed over because its type differs from that of the float.
    EXPECT_EQ(arrayFindValueEqual(valueValuesCell(list), tempFloat(1)), 1);
    EXPECT_EQ(arrayFindValueNotEqual(valueValuesCell(list), tempInteger(1)), 1);
    EXPECT_EQ(arrayFindValueEqual(valueValuesCell(list), tempAtom(0)), -1);
}

TEST_F(OperatorEqualityTest, VectorArrayCopy) {
    Value source = tempVectors({{1, 2, 3, 4}, {5, 6, 7, 8}});
    Value other = tempVectorsFrom(valueTypedCell<Vector4>(source));
    // At this point source, other and target all refer to one element block.
    Value target = tempVectorsFrom(valueTypedCell<Vector4>(source));
    arrayCopyVectors(valueTypedCell<Vector4>(source), valueTypedCell<Vector4>(target));
    EXPECT_NE(valueArrayCell(target)->data, valueArrayCell(source)->data);
    // After the copy target has a block of its own, so this write must show in target alone.
    valueTypedCell<Vector4>(target)->data[0].x = 9;
    EXPECT_EQ(renderValue(source), "[(1,2,3,4),(5,6,7,8)]");
    EXPECT_EQ(renderValue(other), "[(1,2,3,4),(5,6,7,8)]");
    EXPECT_EQ(renderValue(target), "[(9,2,3,4),(5,6,7,8)]");
}

}  // namespace
