#pragma once
// The sixteen blend modes as per-pixel word arithmetic, and the span functions
// of the blend tables built from them. Each mode is a small inline function so
// that a span loop with the mode fixed compiles to straight-line code the
// vectoriser can take; the pointer spans share the same arithmetic.
#include <cstdint>

#include "render/span.h"

// Blend indices, as brushes store them.
enum SpanBlendMode : int32_t {
    spanBlendNone = 0,
    spanBlendCopy = 1,
    spanBlendAdd = 2,
    spanBlendSub = 3,
    spanBlendMul = 4,
    spanBlendAlpha = 5,
    spanBlendMask = 6,
    spanBlendMalpha = 7,
    spanBlendCookie = 8,
    spanBlendMin = 9,
    spanBlendMax = 10,
    spanBlendAnd = 11,
    spanBlendOr = 12,
    spanBlendXor = 13,
    spanBlendShr = 14,
    spanBlendShl = 15,
    spanBlendPosterize = 16,
};
static_assert(spanBlendPosterize + 1 == kBlendCount, "one table entry per blend mode");

// Alpha/green and red/blue channel pairs, each channel in a 16-bit lane.
inline constexpr uint32_t pixelPairMask = 0x00FF00FFu;
inline constexpr uint32_t pixelPairCarry = 0x00010001u;

// Per channel min(d + s, 255): two channels per addition, the carry of each
// 9-bit sum folded back over its channel.
inline uint32_t pixelAdd(uint32_t s, uint32_t d) {
    uint32_t rb = (d & pixelPairMask) + (s & pixelPairMask);
    uint32_t ag = ((d >> 8) & pixelPairMask) + ((s >> 8) & pixelPairMask);
    rb |= ((rb >> 8) & pixelPairCarry) * 0xFFu;
    ag |= ((ag >> 8) & pixelPairCarry) * 0xFFu;
    return (rb & pixelPairMask) | ((ag & pixelPairMask) << 8);
}

// Per channel max(d - s, 0): each lane borrows from a 256 of its own, and a
// lane whose 256 was spent is cleared.
inline uint32_t pixelSub(uint32_t s, uint32_t d) {
    uint32_t rb = (d & pixelPairMask) + 0x01000100u - (s & pixelPairMask);
    uint32_t ag = ((d >> 8) & pixelPairMask) + 0x01000100u - ((s >> 8) & pixelPairMask);
    rb &= ((rb >> 8) & pixelPairCarry) * 0xFFu;
    ag &= ((ag >> 8) & pixelPairCarry) * 0xFFu;
    return (rb & pixelPairMask) | ((ag & pixelPairMask) << 8);
}

// Per channel ((s + 1) * d) >> 8: s = 255 keeps d, s = 0 clears it.
inline uint32_t pixelMul(uint32_t s, uint32_t d) {
    uint32_t b = ((((s >> 0) & 0xFFu) + 1) * ((d >> 0) & 0xFFu)) >> 8;
    uint32_t g = ((((s >> 8) & 0xFFu) + 1) * ((d >> 8) & 0xFFu)) >> 8;
    uint32_t r = ((((s >> 16) & 0xFFu) + 1) * ((d >> 16) & 0xFFu)) >> 8;
    uint32_t a = ((((s >> 24) & 0xFFu) + 1) * ((d >> 24) & 0xFFu)) >> 8;
    return a << 24 | r << 16 | g << 8 | b;
}

// Per channel min(s + ((d * (256 - s.A)) >> 8), 255): a premultiplied source
// over the destination. The scaled pairs stay within their 16-bit lanes
// (255 * 256 < 65536), so two channels scale in one multiplication.
inline uint32_t pixelAlpha(uint32_t s, uint32_t d) {
    uint32_t a = 256u - (s >> 24);
    uint32_t rb = (((d & pixelPairMask) * a) >> 8) & pixelPairMask;
    uint32_t ag = (((d >> 8) & pixelPairMask) * a) & ~pixelPairMask;
    return pixelAdd(s, rb | ag);
}

// Per channel, a mask of 0xFF where d >= s, else 0: the borrow test of
// pixelSub without the subtraction's result.
inline uint32_t pixelAtLeastMask(uint32_t s, uint32_t d) {
    uint32_t rb = (d & pixelPairMask) + 0x01000100u - (s & pixelPairMask);
    uint32_t ag = ((d >> 8) & pixelPairMask) + 0x01000100u - ((s >> 8) & pixelPairMask);
    return ((rb >> 8) & pixelPairCarry) * 0xFFu | (((ag >> 8) & pixelPairCarry) * 0xFFu) << 8;
}

inline uint32_t pixelMin(uint32_t s, uint32_t d) {
    uint32_t dAtLeast = pixelAtLeastMask(s, d);
    return (s & dAtLeast) | (d & ~dAtLeast);
}

inline uint32_t pixelMax(uint32_t s, uint32_t d) {
    uint32_t dAtLeast = pixelAtLeastMask(s, d);
    return (d & dAtLeast) | (s & ~dAtLeast);
}

// The shift modes take their count from the source's blue channel, mod 32.
inline uint32_t pixelShiftCount(uint32_t s) { return s & 31u; }

// Per channel d >> k; bits that cross into the channel below are masked off.
inline uint32_t pixelShr(uint32_t s, uint32_t d) {
    uint32_t k = pixelShiftCount(s);
    uint32_t keep = k < 8 ? (0xFFu >> k) * 0x01010101u : 0;
    return (d >> k) & keep;
}

// The whole word shifted: bits leave each channel into the next higher one.
inline uint32_t pixelShl(uint32_t s, uint32_t d) { return d << pixelShiftCount(s); }

// Per channel (d >> k) << k: the k low bits of every channel cleared.
inline uint32_t pixelPosterize(uint32_t s, uint32_t d) {
    uint32_t k = pixelShiftCount(s);
    uint32_t keep = k < 8 ? ((0xFFu << k) & 0xFFu) * 0x01010101u : 0;
    return d & keep;
}

// The renderer-wide colours that "mask" and "cookie" read, taken once a span.
struct BlendKeys {
    uint32_t colourKey;
    uint32_t cookieColour;
};

// One pixel of blend mode Mode; the result replaces d.
template <int32_t Mode>
inline uint32_t pixelBlend(uint32_t s, uint32_t d, BlendKeys keys) {
    if constexpr (Mode == spanBlendCopy) return s;
    else if constexpr (Mode == spanBlendAdd) return pixelAdd(s, d);
    else if constexpr (Mode == spanBlendSub) return pixelSub(s, d);
    else if constexpr (Mode == spanBlendMul) return pixelMul(s, d);
    else if constexpr (Mode == spanBlendAlpha) return pixelAlpha(s, d);
    else if constexpr (Mode == spanBlendMask) return s != keys.colourKey ? s : d;
    else if constexpr (Mode == spanBlendMalpha) return (s >> 24) != 0 ? s : d;
    else if constexpr (Mode == spanBlendCookie) return (s >> 24) != 0 ? keys.cookieColour : d;
    else if constexpr (Mode == spanBlendMin) return pixelMin(s, d);
    else if constexpr (Mode == spanBlendMax) return pixelMax(s, d);
    else if constexpr (Mode == spanBlendAnd) return d & s;
    else if constexpr (Mode == spanBlendOr) return d | s;
    else if constexpr (Mode == spanBlendXor) return d ^ s;
    else if constexpr (Mode == spanBlendShr) return pixelShr(s, d);
    else if constexpr (Mode == spanBlendShl) return pixelShl(s, d);
    else if constexpr (Mode == spanBlendPosterize) return pixelPosterize(s, d);
    else return d;
}

// The source word of a ramp: each 22.10 channel value (red, green, blue,
// alpha) taken to whole units and limited to 0..255, so no channel spills
// into its neighbour.
inline uint32_t rampChannel(int32_t value) {
    int32_t c = value >> 10;
    return c < 0 ? 0u : c > 255 ? 255u : static_cast<uint32_t>(c);
}
inline uint32_t rampWord(const int32_t value[4]) {
    return rampChannel(value[3]) << 24 | rampChannel(value[0]) << 16 | rampChannel(value[1]) << 8 |
           rampChannel(value[2]);
}

// Flat copies of this many words or more take the string store (about a
// core's own cache: below it the vector stores of the word fill are quicker).
constexpr int32_t spanStringStoreWords = int32_t(1) << 18;

// A span function over several rows at once: n pixels on each of rows rows,
// the source's pixels and the destination stepped by their row advances
// after each row, as a caller stepping them between calls would; the
// pointers in the source and the context are left as they were.
using SpanRowsFunction = void (*)(SpanContext* context, SpanSource* source, int32_t n, int32_t rows);

// The rows form of a table entry, null for entries without one.
SpanRowsFunction spanRowsForm(SpanFunction entry);

// The plain one-pixel-at-a-time loop of a table entry that has an SSE2 form;
// any other entry is its own twin.
SpanFunction spanBlendScalarTwin(SpanFunction entry);

// Shifts a ramp channel whose span would end below 0 so that it ends at 0,
// then raises a negative start to 0; returns the new start.
int32_t rampClampStart(int32_t value, int32_t step, int32_t n);
