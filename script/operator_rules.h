#pragma once
// Each operator's rule on plain numbers in one place: the generic handlers,
// the integer and float paths, the local steps, the if forms and the
// argument forms all work an operator out through these. The operators
// themselves are listed in script/operator_table.h.
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/int_math.h"
#include "script/operator_table.h"

// A comparison of two numbers of one type: integers signed, floats by the
// IEEE rules ("<>" is the negation of "==", so it holds for a NaN).
template <uint16_t op, typename T>
inline bool compareRule(T a, T b) {
    static_assert(operatorIsComparison(op));
    if constexpr (op == opIdLess) return a < b;
    if constexpr (op == opIdGreater) return a > b;
    if constexpr (op == opIdEqual) return a == b;
    if constexpr (op == opIdNotEqual) return !(a == b);
    if constexpr (op == opIdLessEqual) return a <= b;
    if constexpr (op == opIdGreaterEqual) return a >= b;
}

// Two INTEGERs: arithmetic wraps (core/int_math.h), comparisons give 1 or
// 0, "and", "or" and "xor" give 1 or 0 by the truth of both, "andf" and
// "orf" the deciding operand itself, "min" and "max" keep the left on a tie.
template <uint16_t op>
inline int32_t integerRule(int32_t a, int32_t b) {
    if constexpr (op == opIdAdd) return intAdd(a, b);
    else if constexpr (op == opIdSub) return intSub(a, b);
    else if constexpr (op == opIdMul) return intMul(a, b);
    else if constexpr (op == opIdDiv) return intDiv(a, b);
    else if constexpr (op == opIdMod) return intMod(a, b);
    else if constexpr (op == opIdMin) return b < a ? b : a;
    else if constexpr (op == opIdMax) return b > a ? b : a;
    else if constexpr (op == opIdAnd) return (a != 0) & (b != 0);
    else if constexpr (op == opIdOr) return (a != 0) | (b != 0);
    else if constexpr (op == opIdXor) return (a != 0) != (b != 0);
    else if constexpr (op == opIdAndF) return a != 0 ? b : a;
    else if constexpr (op == opIdOrF) return a != 0 ? a : b;
    else return compareRule<op>(a, b) ? 1 : 0;
}

// Whether the left operand of "and", "or", "andf" or "orf" decides alone:
// integerRule then gives the same whatever the right one is.
template <uint16_t op>
constexpr bool logicLeftDecides(int32_t a) {
    static_assert(op == opIdAnd || op == opIdOr || op == opIdAndF || op == opIdOrF);
    return op == opIdAnd || op == opIdAndF ? a == 0 : a != 0;
}

// An INTEGER read as a FLOAT, rounded to the nearest (ties to even): the
// conversions, the paths and the operators all read one through this.
inline float numberAsFloat(int32_t n) { return float(n); }

// Whether "min" or "max" of two floats is the right one.
template <uint16_t op>
inline bool choiceIsRight(float a, float b) {
    static_assert(op == opIdMin || op == opIdMax);
    return std::isnan(a) || std::isnan(b) || (op == opIdMin ? b < a : b > a);
}

// A NaN on the left is the result, quieted as the hardware quiets it: of
// two NaN operands the hardware passes on the one it is given first, and the
// compiler may give either first ("+" and "*" are commutative to it), so
// without this rule two forms of one operator could differ in the sign.
// A NaN on the right alone passes on in any order.
inline float floatQuiet(float nan) { return std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 0x00400000u); }

// A FLOAT on the left, the right one a FLOAT or an INTEGER read as a float
// (numberAsFloat): IEEE arithmetic, "%" as fmod in double precision, a NaN
// on the left passed on; "min" and "max" keep the left on a tie and pick the
// right when either is a NaN.
template <uint16_t op>
inline float floatRule(float a, float b) {
    if constexpr (op != opIdMin && op != opIdMax)
        if (std::isnan(a)) return floatQuiet(a);
    if constexpr (op == opIdAdd) return a + b;
    else if constexpr (op == opIdSub) return a - b;
    else if constexpr (op == opIdMul) return a * b;
    else if constexpr (op == opIdDiv) return a / b;
    else if constexpr (op == opIdMod) return float(std::fmod(double(a), double(b)));
    else if constexpr (op == opIdMin || op == opIdMax) return choiceIsRight<op>(a, b) ? b : a;
    else static_assert(op == opIdAdd, "no FLOAT rule for the operator");
}

// "-" of a number: an INTEGER wraps (INT_MIN stays INT_MIN), a FLOAT flips
// its sign, a NaN's too.
inline int32_t integerNegateRule(int32_t a) { return intNeg(a); }
inline float floatNegateRule(float a) { return -a; }
