#pragma once
// The engine's random generator: the classic 15-bit linear congruential rule,
// so seeded sequences match the original machine. glibc's rand() is never used.
#include <cstdint>

constexpr int32_t rngMax = 32767;

struct RandomState {
    uint32_t state;  // starts as if seeded with 1
};

extern RandomState randomState;

inline void rngSeed(uint32_t seed) { randomState.state = seed; }

// 0 .. 32767
inline int32_t rngNext() {
    randomState.state = randomState.state * 214013u + 2531011u;
    return int32_t((randomState.state >> 16) & 0x7fff);
}
