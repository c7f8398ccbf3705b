#pragma once
// 32-bit integer arithmetic as the original machine did it, without C++
// undefined behaviour: sums and products wrap, shift counts are taken mod 32,
// division or remainder by zero gives the left operand, INT_MIN / -1 gives
// INT_MIN and INT_MIN % -1 gives 0.
#include <concepts>
#include <cstdint>

constexpr int32_t intMin = INT32_MIN;

inline int32_t intAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t intSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t intMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t intNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }

// a + b + ..., wrapping: one sum of a coordinate and the offsets that place
// it, the same value in whatever order the terms come.
template <typename... Rest>
    requires(std::same_as<Rest, int32_t> && ...)
constexpr int32_t intSum(int32_t a, Rest... rest) {
    return int32_t((uint32_t(a) + ... + uint32_t(rest)));
}

inline int32_t intDiv(int32_t a, int32_t b) {
    if (b == 0) return a;
    if (b == -1) return intNeg(a);
    return a / b;
}

inline int32_t intMod(int32_t a, int32_t b) {
    if (b == 0) return a;
    if (b == -1) return 0;
    return a % b;
}

inline int32_t intShl(int32_t a, int32_t n) { return int32_t(uint32_t(a) << (n & 31)); }
inline int32_t intShr(int32_t a, int32_t n) { return a >> (n & 31); }
inline int32_t intShrLogical(int32_t a, int32_t n) { return int32_t(uint32_t(a) >> (n & 31)); }

// Truncation toward zero; NaN or out of range gives INT_MIN, as x86 does.
inline int32_t floatToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return intMin;
    return int32_t(v);
}
