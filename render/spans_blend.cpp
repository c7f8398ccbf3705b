#include "render/spans_blend.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include <emmintrin.h>

#include "render/render_state.h"
#include "render/span_source.h"
#include "render/texture.h"

// Every blend span is one loop, spanBlend<Reader, Mode, Masked>: the reader
// gives the source word of pixel i (and steps whatever it interpolates), the
// mode's arithmetic combines it with the destination word. Masked twins write
// the old word back where the test byte is 0, so the store stays unconditional
// and the loop vectorises like its unmasked twin. Copy, "add", "sub", "mul"
// and "alpha" over rows, flat colours, ramps and texels, which the compiler
// does not vectorise well, have SSE2 forms (the flat copy is a word fill, see
// spanFillWords, and "alpha" over a row has a span of its own, see
// spanAlphaRowWide, with a form over several rows); their plain loops stay
// as scalar twins.

namespace {

// 22.10 values step with wrapping arithmetic.
inline int32_t stepValue(int32_t value, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step));
}

// Reading a block of pixels before writing it matches the one-by-one loop
// unless the destination starts inside the source row, after its start. One
// unsigned compare: t - s - 1 wraps past every length when d is at or before
// the row's start (a span of no pixels is never wide).
inline bool rowWideSafe(const uint32_t* row, const uint32_t* d, uint32_t n) {
    uintptr_t s = reinterpret_cast<uintptr_t>(row), t = reinterpret_cast<uintptr_t>(d);
    return t - s - 1 >= 4 * uintptr_t(n) - 1;
}

// A row of words: a blit or pattern row, or a composite's temporary row.
struct RowReader {
    const uint32_t* row;
    RowReader(SpanSource* src, int32_t) : row(src->pixels) {}
    uint32_t next(int32_t i) { return row[i]; }
    __m128i next4(int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); }
    // Reading a block of pixels before writing it matches the one-by-one
    // loop unless the destination starts inside the source row, after its
    // start.
    bool wideSafe(const uint32_t* d, int32_t n) const { return rowWideSafe(row, d, uint32_t(n)); }
    void finish(SpanSource*) {}
};

struct FlatReader {
    uint32_t word;
    FlatReader(SpanSource* src, int32_t) : word(src->flatValue) {}
    uint32_t next(int32_t) { return word; }
    __m128i next4(int32_t) { return _mm_set1_epi32(static_cast<int32_t>(word)); }
    bool wideSafe(const uint32_t*, int32_t) const { return true; }
    void finish(SpanSource*) {}
};

// Four interpolated channels (red, green, blue, alpha), clamped at the span
// start so that a falling channel ends at 0.
struct RampReader {
    int32_t value[4];
    int32_t step[4];
    RampReader(SpanSource* src, int32_t n) {
        for (int c = 0; c < 4; c++) {
            step[c] = src->step[c];
            value[c] = rampClampStart(src->value[c], step[c], n);
        }
    }
    uint32_t next(int32_t) {
        uint32_t s = rampWord(value);
        for (int c = 0; c < 4; c++) value[c] = stepValue(value[c], step[c]);
        return s;
    }
    void finish(SpanSource* src) {
        for (int c = 0; c < 4; c++) src->value[c] = value[c];
    }
};

// The same ramp with the four channels in one register, in the byte order of
// a colour word (blue, green, red, alpha): a shift takes them to whole units
// and two saturating packs limit them to 0..255 and narrow them to bytes.
struct RampWideReader {
    __m128i value, step;
    RampWideReader(SpanSource* src, int32_t n) {
        int32_t v[4], t[4];
        for (int c = 0; c < 4; c++) {
            t[c] = src->step[c];
            v[c] = rampClampStart(src->value[c], t[c], n);
        }
        value = _mm_setr_epi32(v[2], v[1], v[0], v[3]);
        step = _mm_setr_epi32(t[2], t[1], t[0], t[3]);
    }
    uint32_t next(int32_t) {
        __m128i c = _mm_srai_epi32(value, 10);
        value = _mm_add_epi32(value, step);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, c), c)));
    }
    __m128i next4(int32_t) {
        __m128i c0 = value, c1 = _mm_add_epi32(c0, step), c2 = _mm_add_epi32(c1, step), c3 = _mm_add_epi32(c2, step);
        value = _mm_add_epi32(c3, step);
        __m128i lo = _mm_packs_epi32(_mm_srai_epi32(c0, 10), _mm_srai_epi32(c1, 10));
        __m128i hi = _mm_packs_epi32(_mm_srai_epi32(c2, 10), _mm_srai_epi32(c3, 10));
        return _mm_packus_epi16(lo, hi);
    }
    bool wideSafe(const uint32_t*, int32_t) const { return true; }
    void finish(SpanSource* src) {
        alignas(16) int32_t v[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), value);
        src->value[0] = v[2];
        src->value[1] = v[1];
        src->value[2] = v[0];
        src->value[3] = v[3];
    }
};

// Texture coordinates: channel 0 the row, channel 1 the column, 22.10.
struct TexelCoords {
    int32_t row, column, rowStep, columnStep;
    explicit TexelCoords(SpanSource* src)
        : row(src->value[0]), column(src->value[1]), rowStep(src->step[0]), columnStep(src->step[1]) {}
    void step() {
        row = stepValue(row, rowStep);
        column = stepValue(column, columnStep);
    }
    void finish(SpanSource* src) {
        src->value[0] = row;
        src->value[1] = column;
    }
};

// Wrapped texel address with the source's masks, without the sampler.
struct WrapReader {
    TexelCoords at;
    const uint32_t* pixels;
    uint32_t rowMask, columnMask, rowShift;
    WrapReader(SpanSource* src, int32_t)
        : at(src), pixels(src->pixels), rowMask(src->rowWord), columnMask(src->columnWord),
          rowShift(src->flags & sourceRowShiftMask) {}
    uint32_t next(int32_t) {
        uint32_t r = static_cast<uint32_t>(at.row >> 10) & rowMask;
        uint32_t c = static_cast<uint32_t>(at.column >> 10) & columnMask;
        at.step();
        return pixels[(r << rowShift) + c];
    }
    void finish(SpanSource* src) { at.finish(src); }
};

// The wrapped address of a span that stays on one texture row (row step 0,
// as across an upright rectangle): the row is found once.
struct WrapRowReader {
    const uint32_t* row;
    uint32_t columnMask;
    int32_t column, columnStep;
    WrapRowReader(SpanSource* src, int32_t)
        : row(src->pixels + ((static_cast<uint32_t>(src->value[0] >> 10) & src->rowWord)
                             << (src->flags & sourceRowShiftMask))),
          columnMask(src->columnWord), column(src->value[1]), columnStep(src->step[1]) {}
    uint32_t next(int32_t) {
        uint32_t w = row[static_cast<uint32_t>(column >> 10) & columnMask];
        column = stepValue(column, columnStep);
        return w;
    }
    void finish(SpanSource* src) { src->value[1] = column; }
};

// Clamped texel address: row and column limited to the bitmap.
struct ClampReader {
    TexelCoords at;
    const uint32_t* pixels;
    int32_t rowLimit, columnLimit;
    uint32_t rowShift;
    ClampReader(SpanSource* src, int32_t)
        : at(src), pixels(src->pixels), rowLimit(static_cast<int32_t>(src->rowWord)),
          columnLimit(static_cast<int32_t>(src->columnWord)), rowShift(src->flags & sourceRowShiftMask) {}
    uint32_t next(int32_t) {
        int32_t r = at.row >> 10, c = at.column >> 10;
        r = r < 0 ? 0 : r > rowLimit ? rowLimit : r;
        c = c < 0 ? 0 : c > columnLimit ? columnLimit : c;
        at.step();
        return pixels[(static_cast<uint32_t>(r) << rowShift) + static_cast<uint32_t>(c)];
    }
    void finish(SpanSource* src) { at.finish(src); }
};

struct ClampRowReader {
    const uint32_t* row;
    int32_t columnLimit;
    int32_t column, columnStep;
    static int32_t clampedRow(const SpanSource* src) {
        int32_t r = src->value[0] >> 10, limit = static_cast<int32_t>(src->rowWord);
        return r < 0 ? 0 : r > limit ? limit : r;
    }
    ClampRowReader(SpanSource* src, int32_t)
        : row(src->pixels + (static_cast<uint32_t>(clampedRow(src)) << (src->flags & sourceRowShiftMask))),
          columnLimit(static_cast<int32_t>(src->columnWord)), column(src->value[1]), columnStep(src->step[1]) {}
    uint32_t next(int32_t) {
        int32_t c = column >> 10;
        c = c < 0 ? 0 : c > columnLimit ? columnLimit : c;
        column = stepValue(column, columnStep);
        return row[c];
    }
    void finish(SpanSource* src) { src->value[1] = column; }
};

// The sampler through its pointer.
struct SamplerReader {
    TexelCoords at;
    SpanSource* src;
    SamplerReader(SpanSource* s, int32_t) : at(s), src(s) {}
    uint32_t next(int32_t) {
        uint32_t w = src->sampler(src, at.row >> 10, at.column >> 10);
        at.step();
        return w;
    }
    void finish(SpanSource* s) { at.finish(s); }
};

template <class Reader, int32_t Mode, bool Masked>
void spanBlendLoop(SpanContext* ctx, Reader& reader, int32_t n) {
    BlendKeys keys{renderGlobals.colourKey, renderGlobals.cookieColour};
    uint32_t* d = ctx->destination;
    const uint8_t* pass = ctx->testBytes;
    for (int32_t i = 0; i < n; i++) {
        uint32_t s = reader.next(i);
        uint32_t v = pixelBlend<Mode>(s, d[i], keys);
        if constexpr (Masked) v = pass[i] ? v : d[i];
        d[i] = v;
    }
}

// Per channel min(s + ((d * (256 - s.A)) >> 8), 255) on four pixels. Each
// pixel's 256 - s.A fills both 16-bit lanes of its word; a channel d in the
// high byte of a lane times that has (d * (256 - s.A)) >> 8 as the high half
// of the product. Blue and red get there by a shift, green and alpha by a
// mask, and the two halves meet again in one word before the saturating add.
inline __m128i wideAlpha(__m128i s, __m128i d) {
    __m128i sa = _mm_srli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xF5), 0xF5), 8);
    __m128i n = _mm_sub_epi16(_mm_set1_epi16(256), sa);
    __m128i ag = _mm_mulhi_epu16(_mm_and_si128(d, _mm_set1_epi32(int32_t(0xFF00FF00u))), n);
    __m128i rb = _mm_mulhi_epu16(_mm_slli_epi16(d, 8), n);
    return _mm_adds_epu8(_mm_or_si128(rb, _mm_slli_epi16(ag, 8)), s);
}

// Per channel ((s + 1) * d) >> 8 on four pixels, in 16-bit lanes (256 * 255
// fits).
inline __m128i wideMul(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    __m128i lo = _mm_mullo_epi16(_mm_add_epi16(_mm_unpacklo_epi8(s, zero), one), _mm_unpacklo_epi8(d, zero));
    __m128i hi = _mm_mullo_epi16(_mm_add_epi16(_mm_unpackhi_epi8(s, zero), one), _mm_unpackhi_epi8(d, zero));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// Four test bytes as four word masks: all ones where the byte is 0.
inline __m128i wideFailMask(const uint8_t* pass) {
    int32_t bytes;
    std::memcpy(&bytes, pass, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_cmpeq_epi32(words, zero);
}

// Copy, "add", "sub", "mul" or "alpha" sixteen and four pixels at a time,
// the rest one by one.
// One mode on four pixels; masked, the failing pixels keep d.
template <int32_t Mode, bool Masked>
inline __m128i wideBlend(__m128i sv, __m128i dv, const uint8_t* pass) {
    __m128i v;
    if constexpr (Mode == spanBlendCopy) v = sv;
    else if constexpr (Mode == spanBlendAdd) v = _mm_adds_epu8(sv, dv);
    else if constexpr (Mode == spanBlendSub) v = _mm_subs_epu8(dv, sv);
    else if constexpr (Mode == spanBlendMul) v = wideMul(sv, dv);
    else v = wideAlpha(sv, dv);
    if constexpr (Masked) {
        __m128i fail = wideFailMask(pass);
        v = _mm_or_si128(_mm_and_si128(fail, dv), _mm_andnot_si128(fail, v));
    }
    return v;
}

// "alpha" over a row leaves d as it is where the source word is 0 and gives
// the source word where its alpha is 255 (d * 1 >> 8 is 0), so such words
// need no arithmetic: sprite texels come in runs of clear or opaque words.
// A block of sixteen whose first word is neither is blended whole; the
// others four words at a time, each four opaque, clear or blended.
inline bool alphaMixedWord(uint32_t s) { return s + 0x01000000u > 0x01000000u; }

inline __m128i loadWords(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeWords(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The words in a register the compiler keeps: left to itself it loads
// source words twice, once for each use.
inline __m128i heldWords(const uint32_t* p) {
    __m128i v = loadWords(p);
    asm("" : "+x"(v));
    return v;
}

// Four words by kind: opaque (the sign of each word of the byte compare
// with all ones is its alpha byte's), clear, or blended.
inline void alphaFourByKind(const uint32_t* s, uint32_t* d) {
    __m128i sv = heldWords(s);
    if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi8(sv, _mm_set1_epi32(-1)))) == 15, 1))
        return storeWords(d, sv);
    uint64_t lo, hi;
    std::memcpy(&lo, s, 8);
    std::memcpy(&hi, s + 2, 8);
    if ((lo | hi) == 0) return;
    storeWords(d, wideAlpha(sv, loadWords(d)));
}

// The last n words of a row past its blocks of sixteen.
inline void alphaRowRest(const uint32_t* s, uint32_t* d, uint32_t n) {
    for (; n >= 4; n -= 4, s += 4, d += 4) alphaFourByKind(s, d);
    for (; n > 0; n--, s++, d++) *d = pixelAlpha(*s, *d);
}

// One row of "alpha" over a row the destination does not start inside, s
// and d left past its end. Whole says the row is blocks of sixteen only, at
// least one.
template <bool Whole>
inline void alphaRowOn(const uint32_t*& s, uint32_t*& d, uint32_t n) {
    const uint32_t* end = s + (n & ~15u);
    if (Whole || s != end) {
        do {
            if (__builtin_expect(!alphaMixedWord(s[0]), 0)) {
                for (int32_t i = 0; i < 16; i += 4) alphaFourByKind(s + i, d + i);
            } else {
                for (int32_t i = 0; i < 16; i += 4) storeWords(d + i, wideAlpha(heldWords(s + i), loadWords(d + i)));
            }
            s += 16;
            d += 16;
        } while (s != end);
    }
    if (!Whole) {
        alphaRowRest(s, d, n & 15);
        s += n & 15;
        d += n & 15;
    }
}

inline void alphaRow(const uint32_t* s, uint32_t* d, uint32_t n) { alphaRowOn<false>(s, d, n); }

// Kept out of line: the wide spans call it for the rare overlapping row,
// which would otherwise cost them registers saved on every call.
template <class Reader, int32_t Mode, bool Masked>
[[gnu::noinline]] void spanBlend(SpanContext* ctx, SpanSource* src, int32_t n) {
    Reader reader(src, n);
    spanBlendLoop<Reader, Mode, Masked>(ctx, reader, n);
    reader.finish(src);
}

template <class Reader, int32_t Mode, bool Masked>
void spanBlendWide(SpanContext* ctx, SpanSource* src, int32_t n) {
    uint32_t* d = ctx->destination;
    if (!Reader(src, n).wideSafe(d, n)) return spanBlend<Reader, Mode, Masked>(ctx, src, n);
    Reader reader(src, n);
    const uint8_t* pass = ctx->testBytes;
    auto four = [&](int32_t at) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        return wideBlend<Mode, Masked>(reader.next4(at), dv, pass + at);
    };
    // Sixteen pixels are read before any is written, so that stores do not
    // stall the loads that follow them.
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v0 = four(i), v1 = four(i + 4), v2 = four(i + 8), v3 = four(i + 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), v1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), v2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), v3);
    }
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), four(i));
    const BlendKeys keys{};
    for (; i < n; i++) {
        uint32_t v = pixelBlend<Mode>(reader.next(i), d[i], keys);
        if constexpr (Masked) v = pass[i] ? v : d[i];
        d[i] = v;
    }
    reader.finish(src);
}

// "alpha" over a row, sixteen words a step: one pointer pair and one test
// of the first word before the arithmetic.
void spanAlphaRowWide(SpanContext* ctx, SpanSource* src, int32_t n) {
    if (!RowReader(src, n).wideSafe(ctx->destination, n))
        return spanBlend<RowReader, spanBlendAlpha, false>(ctx, src, n);
    alphaRow(src->pixels, ctx->destination, uint32_t(n));
}

// The overlapping row pixel by pixel, out of line as spanBlend is.
[[gnu::noinline]] void alphaRowByPixel(const uint32_t* s, uint32_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) d[i] = pixelAlpha(s[i], d[i]);
}

// At least one row; the pointers step on from each row's end. Apart says no
// destination row meets a source row: none is tested.
template <bool Whole, bool Apart>
void alphaRows(const uint32_t* s, uint32_t* d, uint32_t n, int32_t rows, ptrdiff_t sourceAdvance,
               ptrdiff_t destinationAdvance) {
    ptrdiff_t sourceSkip = sourceAdvance - 4 * ptrdiff_t(n), destinationSkip = destinationAdvance - 4 * ptrdiff_t(n);
    uint32_t left = uint32_t(rows);
    do {
        if (Apart || __builtin_expect(rowWideSafe(s, d, n), 1)) {
            alphaRowOn<Whole>(s, d, n);
        } else {
            alphaRowByPixel(s, d, n);
            s += n;
            d += n;
        }
        s = pixelStep(s, sourceSkip);
        d = pixelStep(d, destinationSkip);
    } while (--left != 0);
}

// The bytes that rows rows of n words starting at p and advance bytes apart
// cover, as [first, end).
struct ByteRange {
    uintptr_t first, end;
};
inline ByteRange rowsRange(const uint32_t* p, uint32_t n, int32_t rows, ptrdiff_t advance) {
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t last = start + uintptr_t(advance) * uintptr_t(rows - 1);
    return advance < 0 ? ByteRange{last, start + 4 * uintptr_t(n)} : ByteRange{start, last + 4 * uintptr_t(n)};
}

template <bool Whole>
void alphaRowsOf(const uint32_t* s, uint32_t* d, uint32_t n, int32_t rows, ptrdiff_t sourceAdvance,
                 ptrdiff_t destinationAdvance) {
    ByteRange from = rowsRange(s, n, rows, sourceAdvance), to = rowsRange(d, n, rows, destinationAdvance);
    if (to.end <= from.first || from.end <= to.first)
        alphaRows<Whole, true>(s, d, n, rows, sourceAdvance, destinationAdvance);
    else
        alphaRows<Whole, false>(s, d, n, rows, sourceAdvance, destinationAdvance);
}

// The same over rows rows, the source and the destination stepped by their
// row advances after each: the constants and the row's end stay in
// registers, rows of whole blocks of sixteen skip the test for the rest, and
// rows apart from every source row skip the test for overlap.
void spanAlphaRowsWide(SpanContext* ctx, SpanSource* src, int32_t n, int32_t rows) {
    uint32_t count = uint32_t(n);
    if (rows <= 0) return;
    if (count != 0 && (count & 15) == 0)
        alphaRowsOf<true>(src->pixels, ctx->destination, count, rows, src->rowAdvance, ctx->destinationRowAdvance);
    else
        alphaRowsOf<false>(src->pixels, ctx->destination, count, rows, src->rowAdvance, ctx->destinationRowAdvance);
}

// "add" over a row with the destination aligned to 16 bytes after a few
// words one by one: the destination's load is then the saturating add's own
// operand, one instruction for the load and the add. Spans of addFoldedWords
// or more (source and destination past the core's own cache together) run
// quicker as the other wide spans do, sixteen words loaded before any store.
constexpr int32_t addFoldedWords = int32_t(1) << 17;

void spanAddRowWide(SpanContext* ctx, SpanSource* src, int32_t n) {
    const uint32_t* s = src->pixels;
    uint32_t* d = ctx->destination;
    if (!rowWideSafe(s, d, uint32_t(n))) return spanBlend<RowReader, spanBlendAdd, false>(ctx, src, n);
    if (n >= addFoldedWords) return spanBlendWide<RowReader, spanBlendAdd, false>(ctx, src, n);
    uint32_t count = uint32_t(n);
    for (; count > 0 && (reinterpret_cast<uintptr_t>(d) & 15) != 0; count--, s++, d++) *d = pixelAdd(*s, *d);
    auto sum = [&](int32_t i) {
        return _mm_adds_epu8(loadWords(s + i), _mm_load_si128(reinterpret_cast<const __m128i*>(d + i)));
    };
    auto put = [&](int32_t i, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(d + i), v); };
    const uint32_t* end = s + (count & ~15u);
    for (; s != end; s += 16, d += 16) {
        __m128i v0 = sum(0), v1 = sum(4), v2 = sum(8), v3 = sum(12);
        put(0, v0);
        put(4, v1);
        put(8, v2);
        put(12, v3);
    }
    for (count &= 15; count >= 4; count -= 4, s += 4, d += 4) put(0, sum(0));
    for (; count > 0; count--, s++, d++) *d = pixelAdd(*s, *d);
}

// Texel spans gather four texels one by one and blend them as one 16-byte
// word, unless the texture itself lies under the span (a texture drawn into
// itself must read each texel after the pixels before it were written).
template <class Reader, int32_t Mode, bool Masked, bool Wide>
void spanTexels(SpanContext* ctx, SpanSource* src, int32_t n) {
    if constexpr (Wide) {
        uint32_t* d = ctx->destination;
        uintptr_t t = reinterpret_cast<uintptr_t>(src->pixels), p = reinterpret_cast<uintptr_t>(d);
        uintptr_t texels = ((uintptr_t(src->rowWord) + 1) << (src->flags & sourceRowShiftMask)) + src->columnWord + 1;
        if (t + 4 * texels <= p || p + 4 * uintptr_t(n) <= t) {
            Reader reader(src, n);
            const uint8_t* pass = ctx->testBytes;
            int32_t i = 0;
            // A plain copy stores each texel as it comes: gathering them into
            // a 16-byte word would only add the packing.
            if constexpr (Mode == spanBlendCopy && !Masked) {
                for (; i + 4 <= n; i += 4) {
                    uint32_t w0 = reader.next(i), w1 = reader.next(i + 1);
                    uint32_t w2 = reader.next(i + 2), w3 = reader.next(i + 3);
                    d[i] = w0;
                    d[i + 1] = w1;
                    d[i + 2] = w2;
                    d[i + 3] = w3;
                }
            }
            for (; i + 4 <= n; i += 4) {
                uint32_t w0 = reader.next(i), w1 = reader.next(i + 1);
                uint32_t w2 = reader.next(i + 2), w3 = reader.next(i + 3);
                __m128i sv = _mm_set_epi32(int32_t(w3), int32_t(w2), int32_t(w1), int32_t(w0));
                __m128i* at = reinterpret_cast<__m128i*>(d + i);
                __m128i dv = Mode == spanBlendCopy && !Masked ? sv : _mm_loadu_si128(at);
                _mm_storeu_si128(at, wideBlend<Mode, Masked>(sv, dv, pass + i));
            }
            const BlendKeys keys{};
            for (; i < n; i++) {
                uint32_t v = pixelBlend<Mode>(reader.next(i), d[i], keys);
                if constexpr (Masked) v = pass[i] ? v : d[i];
                d[i] = v;
            }
            reader.finish(src);
            return;
        }
    }
    spanBlend<Reader, Mode, Masked>(ctx, src, n);
}

// The sampled texture spans call the sampler; the two samplers the renderer
// has are recognised once a span and their addressing inlined, with the row
// found once when the span does not change rows.
template <int32_t Mode, bool Masked, bool Wide>
void spanBlendSampled(SpanContext* ctx, SpanSource* src, int32_t n) {
    if (src->sampler == texelWrap) {
        if (src->step[0] == 0) spanTexels<WrapRowReader, Mode, Masked, Wide>(ctx, src, n);
        else spanTexels<WrapReader, Mode, Masked, Wide>(ctx, src, n);
    } else if (src->sampler == texelClamp) {
        if (src->step[0] == 0) spanTexels<ClampRowReader, Mode, Masked, Wide>(ctx, src, n);
        else spanTexels<ClampReader, Mode, Masked, Wide>(ctx, src, n);
    } else {
        spanBlend<SamplerReader, Mode, Masked>(ctx, src, n);
    }
}

// Source kinds of the blend tables.
enum SpanKind : int32_t { kindRow, kindFlat, kindRamp, kindSampled, kindSampledWrap, kindCount };

// The plain fill: spans that fit the core's own cache take the C library's
// word fill (wchar_t is a 32-bit word here), whose vector stores are the
// quickest there; longer ones take the string store, as memset does, which
// the C library's word fill never uses. A colour of four equal bytes is a
// memset, which may also bypass the cache where the C library does so.
static_assert(sizeof(wchar_t) == sizeof(uint32_t), "the word fill needs 32-bit wchar_t");

void spanFillWords(SpanContext* ctx, SpanSource* src, int32_t n) {
    if (n <= 0) return;
    uint32_t* d = ctx->destination;
    uint32_t colour = src->flatValue;
    size_t count = size_t(n);
    if (count < size_t(spanStringStoreWords)) {
        std::wmemset(reinterpret_cast<wchar_t*>(d), static_cast<wchar_t>(colour), count);
    } else if ((colour & 0xFFu) * 0x01010101u == colour) {
        std::memset(d, int(colour & 0xFFu), count * 4);
    } else {
        asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(colour) : "memory");
    }
}

// The kinds and modes with a fast form: SSE2, or the word fill of the flat copy.
constexpr bool hasWideForm(int32_t kind, int32_t mode, bool masked) {
    switch (kind) {
    case kindRow: return mode >= spanBlendCopy && mode <= spanBlendAlpha;
    case kindFlat: return (mode == spanBlendCopy && !masked) || (mode >= spanBlendAdd && mode <= spanBlendAlpha);
    case kindRamp: return mode >= spanBlendCopy && mode <= spanBlendAlpha;
    case kindSampled:
    case kindSampledWrap: return mode >= spanBlendCopy && mode <= spanBlendAlpha;
    default: return false;
    }
}

// One table entry; Wide selects the SSE2 form where there is one, and its
// scalar twin otherwise.
template <int32_t Kind, int32_t Mode, bool Masked, bool Wide>
void spanKindBlend(SpanContext* ctx, SpanSource* src, int32_t n) {
    if constexpr (Kind == kindFlat && Mode == spanBlendCopy && Wide) spanFillWords(ctx, src, n);
    else if constexpr (Kind == kindRow && Mode == spanBlendAlpha && !Masked && Wide) spanAlphaRowWide(ctx, src, n);
    else if constexpr (Kind == kindRow && Mode == spanBlendAdd && !Masked && Wide) spanAddRowWide(ctx, src, n);
    else if constexpr (Kind == kindRow && Wide) spanBlendWide<RowReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindRow) spanBlend<RowReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindFlat && Wide) spanBlendWide<FlatReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindFlat) spanBlend<FlatReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindRamp && Wide) spanBlendWide<RampWideReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindRamp) spanBlend<RampReader, Mode, Masked>(ctx, src, n);
    else if constexpr (Kind == kindSampled) spanBlendSampled<Mode, Masked, Wide>(ctx, src, n);
    else if (src->step[0] == 0) spanTexels<WrapRowReader, Mode, Masked, Wide>(ctx, src, n);
    else spanTexels<WrapReader, Mode, Masked, Wide>(ctx, src, n);
}

// Which modes each source kind has: F a fused span, N draws nothing, E empty
// (compilation then blends through a composite with the row entry).
enum TableEntry : uint8_t { F, N, E };
constexpr TableEntry tablePattern(int32_t kind, int32_t mode) {
    if (mode == spanBlendNone) return N;
    if (mode <= spanBlendAlpha) return F;
    switch (kind) {
    case kindRow: return mode >= spanBlendShr ? N : F;
    case kindFlat: return mode >= spanBlendMask && mode <= spanBlendCookie ? N : F;
    case kindRamp: return mode == spanBlendMin || mode == spanBlendMax ? F : N;
    default: return E;
    }
}

// One table entry; Wide picks the SSE2 form where the mode has one, and
// false the scalar twin.
template <int32_t Kind, int32_t Mode, bool Masked, bool Wide>
constexpr SpanFunction tableEntry() {
    constexpr TableEntry e = tablePattern(Kind, Mode);
    if constexpr (e == F) return &spanKindBlend<Kind, Mode, Masked, Wide && hasWideForm(Kind, Mode, Masked)>;
    else if constexpr (e == N) return &spanNoop;
    else return nullptr;
}

template <int32_t Kind, bool Masked, bool Wide = true>
constexpr SpanBlendTable blendTable() {
    return spanTableFrom<kBlendCount>(
        [](auto mode) { return tableEntry<Kind, decltype(mode)::value, Masked, Wide>(); });
}

}  // namespace

constexpr SpanBlendTable spanTableScanline = blendTable<kindRow, false>();
constexpr SpanBlendTable spanTableFlat = blendTable<kindFlat, false>();
constexpr SpanBlendTable spanTableRamp = blendTable<kindRamp, false>();
constexpr SpanBlendTable spanTableTexture = blendTable<kindSampled, false>();
constexpr SpanBlendTable spanTableTextureWrap = blendTable<kindSampledWrap, false>();
constexpr SpanBlendTable spanTableScanlineMasked = blendTable<kindRow, true>();
constexpr SpanBlendTable spanTableFlatMasked = blendTable<kindFlat, true>();
constexpr SpanBlendTable spanTableRampMasked = blendTable<kindRamp, true>();
constexpr SpanBlendTable spanTableTextureMasked = blendTable<kindSampled, true>();
constexpr SpanBlendTable spanTableTextureWrapMasked = blendTable<kindSampledWrap, true>();

namespace {

// Every blend table beside its scalar twin, built alike with the plain loops.
struct TwinTables {
    const SpanBlendTable& table;
    SpanBlendTable scalar;
};
constexpr TwinTables twinTables[] = {
    {spanTableScanline, blendTable<kindRow, false, false>()},
    {spanTableFlat, blendTable<kindFlat, false, false>()},
    {spanTableRamp, blendTable<kindRamp, false, false>()},
    {spanTableTexture, blendTable<kindSampled, false, false>()},
    {spanTableTextureWrap, blendTable<kindSampledWrap, false, false>()},
    {spanTableScanlineMasked, blendTable<kindRow, true, false>()},
    {spanTableFlatMasked, blendTable<kindFlat, true, false>()},
    {spanTableRampMasked, blendTable<kindRamp, true, false>()},
    {spanTableTextureMasked, blendTable<kindSampled, true, false>()},
    {spanTableTextureWrapMasked, blendTable<kindSampledWrap, true, false>()},
};

}  // namespace

SpanFunction spanBlendScalarTwin(SpanFunction entry) {
    for (const TwinTables& t : twinTables)
        for (int32_t i = 0; i < kBlendCount; i++)
            if (entry && t.table[i] == entry) return t.scalar[i];
    return entry;
}

SpanRowsFunction spanRowsForm(SpanFunction entry) {
    return entry && entry == spanTableScanline[spanBlendAlpha] ? spanAlphaRowsWide : nullptr;
}

int32_t rampClampStart(int32_t value, int32_t step, int32_t n) {
    int64_t start = value;
    int64_t end = start + static_cast<int64_t>(step) * n;
    if (end < 0) start -= end;
    if (start < 0) start = 0;
    return start > INT32_MAX ? INT32_MAX : static_cast<int32_t>(start);
}
