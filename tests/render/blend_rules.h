#pragma once
// The blend modes written out one pixel at a time, straight from their
// rules: what the span tests compare every table entry with.
#include <algorithm>
#include <cstdint>

namespace blendrule {

inline uint32_t channel(uint32_t w, int c) { return (w >> (8 * c)) & 0xFFu; }

// f(source channel, destination channel, source alpha) for each of the four
// channels, alpha included.
template <class F>
inline uint32_t perChannel(uint32_t s, uint32_t d, F f) {
    uint32_t out = 0;
    for (int c = 0; c < 4; c++) {
        int v = f(int(channel(s, c)), int(channel(d, c)), int(channel(s, 3)));
        out |= uint32_t(v) << (8 * c);
    }
    return out;
}

inline uint32_t blendByRule(int mode, uint32_t s, uint32_t d, uint32_t key, uint32_t cookie) {
    int k = int(channel(s, 0)) % 32;
    switch (mode) {
    case 1: return s;
    case 2: return perChannel(s, d, [](int a, int b, int) { return std::min(b + a, 255); });
    case 3: return perChannel(s, d, [](int a, int b, int) { return std::max(b - a, 0); });
    case 4: return perChannel(s, d, [](int a, int b, int) { return ((a + 1) * b) >> 8; });
    case 5:
        return perChannel(s, d, [](int a, int b, int sa) { return std::min(a + ((b * (256 - sa)) >> 8), 255); });
    case 6: return s != key ? s : d;
    case 7: return channel(s, 3) != 0 ? s : d;
    case 8: return channel(s, 3) != 0 ? cookie : d;
    case 9: return perChannel(s, d, [](int a, int b, int) { return std::min(a, b); });
    case 10: return perChannel(s, d, [](int a, int b, int) { return std::max(a, b); });
    case 11: return d & s;
    case 12: return d | s;
    case 13: return d ^ s;
    case 14: return perChannel(s, d, [k](int, int b, int) { return b >> k; });
    case 15: return uint32_t(uint64_t(d) << k);
    case 16: return perChannel(s, d, [k](int, int b, int) { return ((b >> k) << k) & 0xFF; });
    default: return d;
    }
}

}  // namespace blendrule
