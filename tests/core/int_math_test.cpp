/*
 * Checks integer arithmetic that has a set result where plain C++ leaves it undefined: overflow,
 * division by zero, shifts by 32 or more and conversions out of range.
 */
#include "core/int_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Dividing by 0 returns the dividend, and so does the remainder. Shift counts use their low five
// bits: 33 shifts by 1, and 32 leaves the value alone.
TEST(IntMath, WrapsAndEdgeResults) {
    struct Case {
        int32_t got, want;
    } cases[] = {
        {intAdd(INT32_MAX, 1), INT32_MIN},
        {intSub(INT32_MIN, 1), INT32_MAX},
        {intMul(65536, 65536), 0},
        {intMul(-3, 7), -21},
        {intNeg(INT32_MIN), INT32_MIN},
        {intDiv(7, 0), 7},
        {intDiv(INT32_MIN, -1), INT32_MIN},
        {intDiv(-7, 2), -3},
        {intMod(7, 0), 7},
        {intMod(INT32_MIN, -1), 0},
        {intMod(-7, 2), -1},
        {intShl(1, 33), 2},
        {intShl(1, 31), INT32_MIN},
        {intShr(-8, 1), -4},
        {intShr(-8, 32), -8},
        {intShrLogical(-1, 28), 15},
        {intShrLogical(-1, 32), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// INT32_MIN is both the flag for out of range and the true result for -2147483648.9, which
// truncates into range; the result alone cannot tell them apart.
TEST(IntMath, FloatToIntTruncatesAndFlagsOutOfRange) {
    struct Case {
        double in;
        int32_t want;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {1e20, INT32_MIN},
        {-1e20, INT32_MIN},
        {std::nan(""), INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(floatToInt(c.in), c.want) << c.in;
    // The largest float below 2^31, which must still convert exactly.
    EXPECT_EQ(floatToInt(2147483520.0f), 2147483520);
}
