/*
 * Compares random draws, polygon geometry, index sorting, rectangle intersection, quaternions and
 * angle constants with worked results, largely through tables. The random tests find a seed for
 * the draw they want, so both ends of a range can be hit on purpose. Generator and sort use global
 * state: tests reseed before comparing draws, and mathsState holds the carry of random32 and the
 * keys for the index comparison, which must be set first. Polygons are flat x, y pairs whose
 * signed area is positive in the order of square.
 */
#include "core/maths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "core/random.h"

namespace {

// A seed whose first draw is r.
uint32_t seedFor(int32_t r) {
    // Tries seeds upwards, doing one generator step with unsigned wraparound and keeping bits 16
    // to 30. The odd multiplier maps 32-bit seeds one to one, so a match exists for r in 0..32767;
    // for other values the loop would not end.
    for (uint32_t s = 0;; s++)
        if (int32_t(((s * 214013u + 2531011u) >> 16) & 0x7fff) == r) return s;
}

// The result is lo + r * (hi - lo + 1) / 32768, rounded down: r = 16384 in 0..9 gives 163840 /
// 32768 = 5. The full int32_t range has 2^32 values, so the product needs 64 bits; r = 32767 then
// gives INT32_MIN + 2^32 - 131072, which is INT32_MAX - 131071.
TEST(Random, IntegerDrawsMatchTheFormula) {
    struct Case {
        int32_t r, lo, hi, want;
    } cases[] = {
        {0, 0, 9, 0},
        {32767, 0, 9, 9},
        {16384, 0, 9, 5},
        {12345, -100, 100, -100 + 12345 * 201 / 32768},
        {32767, 5, 5, 5},
        // wide ranges stay inside the bounds
        {32767, INT32_MIN, INT32_MAX, INT32_MAX - 131071},
        {32767, -2000000000, 2000000000, int32_t(-2000000000ll + 32767ll * 4000000001ll / 32768)},
        {0, INT32_MIN, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        rngSeed(seedFor(c.r));
        EXPECT_EQ(randomInt(c.lo, c.hi), c.want) << c.r << " in " << c.lo << ".." << c.hi;
    }
}

TEST(Random, SeededSequencesRepeat) {
    std::vector<int32_t> first;
    rngSeed(77);
    for (int i = 0; i < 50; i++) first.push_back(randomInt(0, 9));
    rngSeed(77);
    for (int i = 0; i < 50; i++) EXPECT_EQ(randomInt(0, 9), first[size_t(i)]);
}

// The float range includes hi, reached at r = 32767, while an index stays below its count: 32767 *
// 7 / 32768 is 6. The coin turns from 0 to 1 between 16383 and 16384.
TEST(Random, FloatCoinAndIndexEdges) {
    struct Case {
        int32_t r;
        float lo, hi, wantFloat;
        int32_t wantCoin, wantIndex7;
    } cases[] = {
        {0, 0, 1, 0.0f, 0, 0},
        {32767, 0, 1, 1.0f, 1, 6},
        {16383, 2, 2, 2.0f, 0, 3},
        {16384, -1, 1, -1.0f + (16384.0f * 2.0f) * std::bit_cast<float>(0x38000100u), 1, 3},
    };
    for (const Case& c : cases) {
        rngSeed(seedFor(c.r));
        EXPECT_EQ(randomFloat(c.lo, c.hi), c.wantFloat) << c.r;
        rngSeed(seedFor(c.r));
        EXPECT_EQ(randomCoin(), c.wantCoin) << c.r;
        rngSeed(seedFor(c.r));
        EXPECT_EQ(randomIndex(7), c.wantIndex7) << c.r;
    }
}

TEST(Random, Random32CarriesHighBitsIntoTheNextValue) {
    mathsState.randomCarry = 0;
    rngSeed(99);
    bool sawHighBit = false;
    for (int i = 0; i < 20; i++) {
        uint32_t value = random32();
        sawHighBit |= (value & 0x80008000u) != 0;
        // A draw has 15 bits, so bits 15 and 31 of the value can come only from the carry. The
        // shift moves bits 14 and 30 up to those places for the next call, and bit 31 falls off
        // the end.
        EXPECT_EQ(mathsState.randomCarry, (value & 0xC0004000u) << 1);
    }
    EXPECT_TRUE(sawHighBit);
    // The exact value from two known draws and a carry.
    rngSeed(1);
    // The first draw, 41, goes to the high half and the second, 18467, to the low half; the carry
    // supplies bit 15.
    mathsState.randomCarry = 0x8000u;
    EXPECT_EQ(random32(), (41u << 16) | 18467u | 0x8000u);
    mathsState.randomCarry = 0;
}

const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
const float reversedSquare[] = {0, 1, 1, 1, 1, 0, 0, 0};

TEST(Polygon, AreaTable) {
    const float line[] = {0, 0, 1, 1, 2, 2};
    struct Case {
        const float* points;
        int32_t n;
        float want;
    } cases[] = {{square, 4, 1.0f}, {reversedSquare, 4, -1.0f}, {line, 3, 0.0f}, {square, 2, 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(polygonArea(c.points, c.n), c.want);
}

TEST(Polygon, TriangulatesTheSquareInEitherOrder) {
    int32_t out[6];
    ASSERT_TRUE(polygonTriangulate(4, square, out));
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{3, 0, 1, 1, 2, 3}));
    ASSERT_TRUE(polygonTriangulate(4, reversedSquare, out));
    // The list is reversed first, so the triangles run the positive way too.
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{0, 3, 2, 2, 1, 0}));
}

TEST(Polygon, ConcaveShapesGiveNMinusTwoPositiveTriangles) {
    const float arrow[] = {0, 0, 4, 2, 0, 4, 1, 2};                // concave at (1, 2)
    const float ell[] = {0, 0, 3, 0, 3, 1, 1, 1, 1, 3, 0, 3};      // L shape
    const float star[] = {0, 3, 1, 1, 3, 0, 1, -1, 0, -3, -1, -1, -3, 0, -1, 1};
    struct Case {
        const float* points;
        int32_t n;
    } cases[] = {{arrow, 4}, {ell, 6}, {star, 8}};
    for (const Case& c : cases) {
        std::vector<int32_t> out(size_t(3 * (c.n - 2)));
        ASSERT_TRUE(polygonTriangulate(c.n, c.points, out.data())) << c.n;
        // A flipped triangle fails the sign check, and a missing or doubled one shifts the total.
        // The star is listed the negative way round, with area -12, so the total of 12 is compared
        // with the absolute value.
        float total = 0;
        for (size_t t = 0; t < out.size(); t += 3) {
            float tri[6];
            for (int k = 0; k < 3; k++) {
                tri[2 * k] = c.points[2 * out[t + size_t(k)]];
                tri[2 * k + 1] = c.points[2 * out[t + size_t(k)] + 1];
            }
            float area = polygonArea(tri, 3);
            EXPECT_GT(area, 0.0f);
            total += area;
        }
        EXPECT_FLOAT_EQ(total, std::fabs(polygonArea(c.points, c.n)));
    }
}

// A line has no area, two points make no triangle, and the two lobes of the bowtie have opposite
// signs that cancel to 0.
TEST(Polygon, DegenerateInputFails) {
    const float line[] = {0, 0, 1, 1, 2, 2};
    const float bowtie[] = {0, 0, 2, 2, 2, 0, 0, 2};
    int32_t out[6];
    EXPECT_FALSE(polygonTriangulate(3, line, out));
    EXPECT_FALSE(polygonTriangulate(2, square, out));
    EXPECT_FALSE(polygonTriangulate(4, bowtie, out));
}

TEST(IndexSort, AscendingWithNaNLast) {
    const float nan = std::nanf("");
    struct Case {
        std::vector<float> keys;
        std::vector<int32_t> want;
    } cases[] = {
        {{3, 1, 2}, {1, 2, 0}},
        {{nan, 1, nan, 0}, {3, 1, 0, 2}},
        {{2, nan, 2, 1}, {3, 0, 2, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The indices start as zeros, so the sort has to fill in 0..n-1 itself. Equal keys and
        // NaNs keep index order: {2, NaN, 2, 1} gives 3, 0, 2, 1.
        std::vector<int32_t> idx(c.keys.size());
        indexSortByFloatKey(c.keys.data(), idx.data(), int32_t(idx.size()));
        EXPECT_EQ(idx, c.want);
    }
    const float keys[] = {nan, 1.0f};
    mathsState.sortKeys = keys;
    int32_t i0 = 0, i1 = 1;
    EXPECT_EQ(indexCompareByFloatKey(&i0, &i1), 1);
    EXPECT_EQ(indexCompareByFloatKey(&i1, &i0), -1);
    EXPECT_EQ(indexCompareByFloatKey(&i0, &i0), 0);
}

TEST(RectIntersect, Table) {
    struct Case {
        Rect a, b, want;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, {-5, 0, 0, 5}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        // The 9s show that an empty overlap is written as zeros rather than left alone; rectangles
        // that just share the edge x = 10 count as empty.
        Rect r = {9, 9, 9, 9};
        rectIntersect(r, c.a, c.b);
        EXPECT_EQ(std::vector<int32_t>({r.x0, r.y0, r.x1, r.y1}),
                  std::vector<int32_t>({c.want.x0, c.want.y0, c.want.x1, c.want.y1}));
    }
}

void expectNear(const Vector4& got, const Vector4& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
    EXPECT_NEAR(got.w, want.w, 1e-6f);
}

TEST(Quaternion, Identities) {
    const Quaternion identity = {0, 0, 0, 1};
    const Quaternion q = {0.1f, -0.2f, 0.3f, 0.9f};
    expectNear(quatMul(identity, q), q);
    expectNear(quatMul(q, identity), q);
    expectNear(quatConjugate(q), {-0.1f, 0.2f, -0.3f, 0.9f});
    // A quaternion holds half the turn, so a quarter turn about z uses the sine and cosine of 45
    // degrees and takes +x to +y.
    const float s = std::sin(float(angleHalfPi) / 2);
    const Quaternion quarterZ = {0, 0, s, std::cos(float(angleHalfPi) / 2)};
    expectNear(quatRotateVector({1, 0, 0, 0}, quarterZ), {0, 1, 0, 0});
    expectNear(quatFromAxisAngle({0, 0, 1, float(angleHalfPi)}), quarterZ);
    expectNear(quatToAxisAngle(quarterZ), {0, 0, 1, float(angleHalfPi)});
    // w scales with the squared length of q
    expectNear(quatRotateVector({0, 0, 0, 1}, {0, 0, 0, 2}), {0, 0, 0, 4});
}

// At w = 1 or -1 the vector part is zero and normalising it would give NaN, hence the zero axis.
// The third w lies outside the domain of acos and must still give angle 0, while its small z is
// normalised to 1.
TEST(Quaternion, AxisAngleOfTheIdentityIsZeroNotNaN) {
    struct Case {
        Quaternion q;
        Vector4 want;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 0}},
        {{0, 0, 0, -1}, {0, 0, 0, 0}},
        {{0, 0, 1e-4f, 1.0000001f}, {0, 0, 1, 0}},  // |w| just above 1
    };
    for (const Case& c : cases) expectNear(quatToAxisAngle(c.q), c.want);
}

TEST(Angles, ConstantsMatchTheirDefinitions) {
    EXPECT_EQ(angleHalfPi, std::asin(1.0));
    EXPECT_EQ(anglePi, std::acos(-1.0));
    EXPECT_EQ(angleTwoPi, 2 * std::acos(-1.0));
    EXPECT_EQ(std::bit_cast<uint64_t>(angleSqrt2), 0x3FF6A09E667F3BCDull);
}

}  // namespace
