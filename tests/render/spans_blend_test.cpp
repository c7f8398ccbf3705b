#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"
#include "render/spans_blend.h"
#include "render/texture.h"
#include "blend_rules.h"

namespace {

using namespace blendrule;


constexpr uint32_t kKey = 0xFF00FF00u;
constexpr uint32_t kCookie = 0x80123456u;

// Colour words that reach the corner cases: alpha 0, the key colour, channels
// at 0 and 255.
uint32_t randomColour(std::mt19937& rng) {
    switch (rng() % 8) {
    case 0: return rng() & 0x00FFFFFFu;
    case 1: return kKey;
    case 2: return rng() | 0xFF000000u;
    case 3: return (rng() & 0x0F0F0F0Fu) | (rng() & 0x80808080u ? 0xF0F0F0F0u : 0);
    default: return rng();
    }
}

// A texture of 16 x 8 words; row shift 4, row mask 7, column mask 15.
struct Texels {
    uint32_t words[128];
    explicit Texels(std::mt19937& rng) {
        for (uint32_t& w : words) w = randomColour(rng);
    }
    uint32_t wrap(int32_t row, int32_t column) const { return words[((row & 7) << 4) + (column & 15)]; }
    uint32_t clamp(int32_t row, int32_t column) const {
        return words[(std::clamp(row, 0, 7) << 4) + std::clamp(column, 0, 15)];
    }
};

uint32_t testSampler(const SpanSource* src, int32_t row, int32_t column) {
    return src->pixels[((row * 3 + column) & 127)] ^ 0x01010101u;
}

enum class Source { row, flat, ramp, textureWrap, textureClamp, textureOther, wrapCopy };

// One span's source and the words its pixels read.
struct SourceCase {
    SpanSource src{};
    std::vector<uint32_t> row;
    std::vector<uint32_t> words;
    int32_t endValue[4] = {};  // the channel values the span must leave behind
    int channels = 0;
};

int32_t rampStart(int64_t c, int64_t t, int64_t n) {
    if (c + t * n < 0) c -= c + t * n;
    return int32_t(std::max<int64_t>(c, 0));
}

uint32_t rampColour(const int64_t v[4]) {
    auto ch = [](int64_t x) { return uint32_t(std::clamp<int64_t>(x >> 10, 0, 255)); };
    return ch(v[3]) << 24 | ch(v[0]) << 16 | ch(v[1]) << 8 | ch(v[2]);
}

SourceCase makeSource(Source kind, int32_t n, std::mt19937& rng, const Texels& tex) {
    SourceCase sc;
    sc.words.resize(n);
    switch (kind) {
    case Source::row:
        for (uint32_t& w : sc.words) w = randomColour(rng);
        sc.row = sc.words;
        sc.src.pixels = sc.row.data();
        break;
    case Source::flat:
        sc.src.flatValue = randomColour(rng);
        std::fill(sc.words.begin(), sc.words.end(), sc.src.flatValue);
        break;
    case Source::ramp: {
        int64_t v[4];
        sc.channels = 4;
        for (int c = 0; c < 4; c++) {
            sc.src.value[c] = int32_t(rng() % (500 * 1024)) - 100 * 1024;
            sc.src.step[c] = int32_t(rng() % (80 * 1024)) - 40 * 1024;
            v[c] = rampStart(sc.src.value[c], sc.src.step[c], n);
            sc.endValue[c] = int32_t(v[c] + int64_t(sc.src.step[c]) * n);
        }
        for (uint32_t& w : sc.words) {
            w = rampColour(v);
            for (int c = 0; c < 4; c++) v[c] += sc.src.step[c];
        }
        break;
    }
    default: {
        sc.channels = 2;
        sc.src.pixels = const_cast<uint32_t*>(tex.words);
        sc.src.rowWord = 7;
        sc.src.columnWord = 15;
        sc.src.flags = sourceInterpolatedFlag | sourceTextureFlag | sourceSampledFlag | 4;
        sc.src.sampler = kind == Source::textureClamp ? texelClamp
                         : kind == Source::textureOther ? testSampler
                                                        : texelWrap;
        int32_t r = int32_t(rng() % (40 * 1024)) - 15 * 1024, c = int32_t(rng() % (60 * 1024)) - 20 * 1024;
        sc.src.value[0] = r;
        sc.src.value[1] = c;
        sc.src.step[0] = rng() % 3 ? int32_t(rng() % 4096) - 2048 : 0;  // 0: the span keeps its row
        sc.src.step[1] = int32_t(rng() % 8192) - 4096;
        for (uint32_t& w : sc.words) {
            w = kind == Source::textureClamp   ? tex.clamp(r >> 10, c >> 10)
                : kind == Source::textureOther ? testSampler(&sc.src, r >> 10, c >> 10)
                                               : tex.wrap(r >> 10, c >> 10);
            r += sc.src.step[0];
            c += sc.src.step[1];
        }
        sc.endValue[0] = r;
        sc.endValue[1] = c;
    }
    }
    return sc;
}

struct BlendTable {
    const char* name;
    const SpanBlendTable& plain;
    const SpanBlendTable& masked;
    Source source;
    const char* pattern;  // per blend index: F fused, N spanNoop, E empty
};

const BlendTable kTables[] = {
    {"scanline", spanTableScanline, spanTableScanlineMasked, Source::row, "NFFFFFFFFFFFFFNNN"},
    {"flat", spanTableFlat, spanTableFlatMasked, Source::flat, "NFFFFFNNNFFFFFFFF"},
    {"ramp", spanTableRamp, spanTableRampMasked, Source::ramp, "NFFFFFNNNFFNNNNNN"},
    {"texture wrap", spanTableTexture, spanTableTextureMasked, Source::textureWrap, "NFFFFFEEEEEEEEEEE"},
    {"texture clamp", spanTableTexture, spanTableTextureMasked, Source::textureClamp, "NFFFFFEEEEEEEEEEE"},
    {"texture sampler", spanTableTexture, spanTableTextureMasked, Source::textureOther, "NFFFFFEEEEEEEEEEE"},
    {"wrap copy", spanTableTextureWrap, spanTableTextureWrapMasked, Source::wrapCopy, "NFFFFFEEEEEEEEEEE"},
};

// Every entry of every blend table, its masked twin and their scalar twins,
// on random spans, against the rule of its mode; masked spans leave failed
// pixels alone and still step their interpolated channels.
TEST(BlendSpans, EveryTableEntryFollowsItsRule) {
    std::mt19937 rng(20261219);
    Texels tex(rng);
    renderGlobals.colourKey = kKey;
    renderGlobals.cookieColour = kCookie;
    for (const BlendTable& t : kTables) {
        for (int mode = 0; mode < kBlendCount; mode++) {
            SCOPED_TRACE(std::string(t.name) + " blend " + std::to_string(mode));
            char want = t.pattern[mode];
            for (const SpanFunction* table : {t.plain.data(), t.masked.data()}) {
                if (want == 'N') {
                    EXPECT_EQ(table[mode], &spanNoop);
                } else if (want == 'E') {
                    EXPECT_EQ(table[mode], nullptr);
                } else {
                    ASSERT_NE(table[mode], nullptr);
                    EXPECT_NE(table[mode], &spanNoop);
                }
            }
            if (want != 'F') continue;
            int pairs = 0;
            while (pairs < 300) {
                int32_t n = 1 + int32_t(rng() % 37);
                pairs += n;
                for (int run = 0; run < 4; run++) {
                    bool masked = run & 1;
                    SpanFunction f = (masked ? t.masked : t.plain)[mode];
                    if (run >= 2) f = spanBlendScalarTwin(f);
                    SourceCase sc = makeSource(t.source, n, rng, tex);
                    std::vector<uint32_t> dst(n), want(n);
                    std::vector<uint8_t> pass(n);
                    for (int32_t i = 0; i < n; i++) {
                        dst[i] = randomColour(rng);
                        pass[i] = masked ? uint8_t(rng() % 3 == 0 ? 0 : 1 + rng() % 255) : 1;
                        want[i] = pass[i] ? blendByRule(mode, sc.words[i], dst[i], kKey, kCookie) : dst[i];
                    }
                    SpanContext ctx{};
                    ctx.destination = dst.data();
                    ctx.testBytes = masked ? pass.data() : nullptr;
                    f(&ctx, &sc.src, n);
                    ASSERT_EQ(dst, want) << (masked ? "masked" : "unmasked") << (run >= 2 ? " scalar twin" : "");
                    for (int c = 0; c < sc.channels; c++) EXPECT_EQ(sc.src.value[c], sc.endValue[c]) << c;
                }
            }
        }
    }
}

// Words at the edges of the wide arithmetic: alpha 0, 1, 254, 255 or any,
// each colour channel 0, 255, equal to the alpha (the most a premultiplied
// channel holds) or any.
uint32_t edgeWord(std::mt19937& rng, uint32_t alpha) {
    const uint32_t alphas[] = {0, 1, 254, 255, alpha};
    uint32_t a = alphas[rng() % 5], w = a << 24;
    for (int c = 0; c < 3; c++) {
        const uint32_t values[] = {0, 255, a, uint32_t(rng() & 255u)};
        w |= values[rng() % 4] << (8 * c);
    }
    return w;
}

// Every fast form against its scalar twin: edge words in the source, the
// texture and the destination, every source alpha, span lengths 0 to 17 at
// four destination and four source alignments, test bytes mixed; the two
// leave the same words, the words beside the span untouched, and the same
// channel values behind.
TEST(BlendSpans, WideFormsMatchTheirScalarTwins) {
    constexpr uint32_t guard = 0x5A5A5A5Bu;
    std::mt19937 rng(20261224);
    Texels tex(rng);
    renderGlobals.colourKey = kKey;
    renderGlobals.cookieColour = kCookie;
    uint32_t alpha = 0;
    for (const BlendTable& t : kTables) {
        for (int mode = spanBlendCopy; mode < kBlendCount; mode++) {
            for (bool masked : {false, true}) {
                SpanFunction wide = (masked ? t.masked : t.plain)[mode];
                SpanFunction twin = spanBlendScalarTwin(wide);
                if (!wide || wide == twin) continue;
                SCOPED_TRACE(std::string(t.name) + " blend " + std::to_string(mode) + (masked ? " masked" : ""));
                for (int32_t n = 0; n <= 17; n++) {
                    for (int32_t at = 0; at < 16; at++) {
                        for (uint32_t& w : tex.words) w = edgeWord(rng, alpha++ & 255u);
                        SourceCase sc = makeSource(t.source, n, rng, tex);
                        std::vector<uint32_t> row(size_t(n) + 4);
                        for (uint32_t& w : row) w = edgeWord(rng, alpha++ & 255u);
                        if (t.source == Source::row) sc.src.pixels = row.data() + at / 4;
                        if (t.source == Source::flat) sc.src.flatValue = edgeWord(rng, alpha++ & 255u);
                        std::vector<uint32_t> dst(size_t(n) + 8, guard);
                        for (int32_t i = 0; i < n; i++) dst[size_t(2 + at % 4 + i)] = edgeWord(rng, rng() & 255u);
                        std::vector<uint8_t> pass(size_t(n) + 1);
                        for (uint8_t& b : pass) b = uint8_t(rng() % 3 == 0 ? 0 : rng());
                        std::vector<uint32_t> out[2] = {dst, dst};
                        int32_t values[2][4];
                        for (int k = 0; k < 2; k++) {
                            SpanSource src = sc.src;
                            SpanContext ctx{};
                            ctx.destination = out[k].data() + 2 + at % 4;
                            ctx.testBytes = masked ? pass.data() : nullptr;
                            (k ? twin : wide)(&ctx, &src, n);
                            std::copy(src.value, src.value + 4, values[k]);
                        }
                        ASSERT_EQ(out[0], out[1]) << n << " pixels, alignment " << at;
                        EXPECT_TRUE(std::equal(values[0], values[0] + 4, values[1]));
                        for (int32_t i = 0; i < n + 8; i++) {
                            if (i < 2 + at % 4 || i >= 2 + at % 4 + n) {
                                ASSERT_EQ(out[0][size_t(i)], guard) << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The flat copy and its scalar twin at every start alignment, at lengths
// around the vector blocks and around the switch to the string store, with
// colours of four equal bytes and others: every word of the span is the
// colour and the words on either side are untouched.
TEST(BlendSpans, FlatCopyFillsEveryLengthAndAlignment) {
    constexpr uint32_t guard = 0x5A5A5A5Bu;
    const int32_t big = spanStringStoreWords;
    const int32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 64, 65, 1000, big - 1, big, big + 1, big + 7};
    const uint32_t colours[] = {0xFF336699u, 0x7F7F7F7Fu, 0u, 0xFFFFFFFFu, 0x01010102u};
    SpanFunction fill = spanTableFlat[spanBlendCopy];
    std::vector<uint32_t> buffer(size_t(big) + 16);
    for (SpanFunction f : {fill, spanBlendScalarTwin(fill)}) {
        for (int32_t n : lengths) {
            for (int32_t offset = 0; offset < 4; offset++) {
                for (uint32_t colour : colours) {
                    std::fill(buffer.begin(), buffer.end(), guard);
                    SpanContext ctx{};
                    ctx.destination = buffer.data() + 1 + offset;
                    SpanSource src{};
                    src.flatValue = colour;
                    f(&ctx, &src, n);
                    auto first = buffer.begin() + 1 + offset;
                    bool ok = std::all_of(buffer.begin(), first, [](uint32_t w) { return w == guard; }) &&
                              std::all_of(first, first + n, [&](uint32_t w) { return w == colour; }) &&
                              std::all_of(first + n, buffer.end(), [](uint32_t w) { return w == guard; });
                    ASSERT_TRUE(ok) << "n " << n << " offset " << offset << " colour " << std::hex << colour
                                    << (f == fill ? "" : " scalar twin");
                }
            }
        }
    }
    EXPECT_NE(spanBlendScalarTwin(fill), fill);
}

// One pixel through a row span: the worked examples of the blend rules.
TEST(BlendSpans, WorkedExamples) {
    renderGlobals.colourKey = 0xFF00FF00u;
    renderGlobals.cookieColour = 0x11223344u;
    struct Case {
        int mode;
        uint32_t s, d, want;
    } cases[] = {
        {2, 0x80FF8040u, 0x80804080u, 0xFFFFC0C0u},  // add saturates alpha and red
        {5, 0x80FF0000u, 0xFF0000FFu, 0xFFFF007Fu},  // half alpha over blue
        {5, 0x00000000u, 0x12345678u, 0x12345678u},  // transparent black keeps d
        {5, 0xFF102030u, 0x12345678u, 0xFF102030u},  // opaque replaces d
        {3, 0x10203040u, 0x80808080u, 0x70605040u},  // sub
        {3, 0xFFFFFFFFu, 0x10203040u, 0x00000000u},  // sub stops at 0
        {4, 0xFFFFFFFFu, 0x12345678u, 0x12345678u},  // mul by 255 keeps d
        {4, 0x00000000u, 0x12345678u, 0x00000000u},  // mul by 0 clears
        {6, 0xFF00FF00u, 0x12345678u, 0x12345678u},  // the key colour is not drawn
        {6, 0x0000FF00u, 0x12345678u, 0x0000FF00u},  // differs from the key in alpha alone
        {8, 0x01000000u, 0x12345678u, 0x11223344u},  // cookie wherever alpha is set
        {8, 0x00FFFFFFu, 0x12345678u, 0x12345678u},
        {14, 0x00000001u, 0x80402010u, 0x40201008u},  // shr 1 halves every channel
        {14, 0x00000008u, 0xFFFFFFFFu, 0x00000000u},
        {14, 0x00000028u, 0xFFFFFFFFu, 0x00000000u},  // 40 mod 32 = 8
        {15, 0x00000004u, 0x01020304u, 0x10203040u},
        {15, 0x00000004u, 0x00000010u, 0x00000100u},  // the bit moves into green
        {16, 0x00000004u, 0x12345678u, 0x10305070u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SpanFunction table = c.mode >= 14 ? spanTableFlat[c.mode] : spanTableScanline[c.mode];
        uint32_t s = c.s, d = c.d;
        SpanSource src{};
        src.pixels = &s;
        src.flatValue = s;
        SpanContext ctx{};
        ctx.destination = &d;
        table(&ctx, &src, 1);
        EXPECT_EQ(d, c.want) << std::hex << d;
    }
}

// A row blended onto itself one word to the right reads each word after the
// previous pixel wrote it, as one pixel at a time does.
TEST(BlendSpans, OverlappingRowBlendsPixelByPixel) {
    for (int mode : {1, 2, 5}) {
        uint32_t row[12], want[12];
        for (int i = 0; i < 12; i++) row[i] = want[i] = 0x01020304u * uint32_t(i + 1);
        for (int i = 1; i < 12; i++) want[i] = blendByRule(mode, want[i - 1], want[i], 0, 0);
        SpanSource src{};
        src.pixels = row;
        SpanContext ctx{};
        ctx.destination = row + 1;
        spanTableScanline[mode](&ctx, &src, 11);
        EXPECT_EQ(std::vector<uint32_t>(row, row + 12), std::vector<uint32_t>(want, want + 12)) << mode;
    }
}

// "alpha" over rows of clear words (0), opaque words (alpha 255) and words
// just short of either, in runs that cover whole blocks of sixteen or miss
// them by one word, at every length up to 40 and four destination offsets.
TEST(BlendSpans, AlphaOverClearAndOpaqueRuns) {
    std::mt19937 rng(7);
    auto word = [&](int kind) -> uint32_t {
        switch (kind) {
        case 0: return 0u;
        case 1: return rng() | 0xFF000000u;
        case 2: return (rng() & 0x00FFFFFFu) | 1u;  // alpha 0, colour set
        case 3: return (rng() & 0x00FFFFFFu) | 0xFE000000u;
        default: return rng();
        }
    };
    for (int body = 0; body < 2; body++) {
        for (int odd = 0; odd < 5; odd++) {
            for (int32_t n = 0; n <= 40; n++) {
                for (int32_t offset = 0; offset < 4; offset++) {
                    auto row = std::vector<uint32_t>(size_t(n)), dst = std::vector<uint32_t>(size_t(n) + 4), want = dst;
                    for (uint32_t& w : row) w = word(body);
                    if (odd < 4 && n > 0) row[size_t(rng() % uint32_t(n))] = word(odd == body ? 4 : odd);
                    for (uint32_t& w : dst) w = rng();
                    want = dst;
                    for (int32_t i = 0; i < n; i++) want[offset + i] = blendByRule(5, row[i], dst[offset + i], 0, 0);
                    SpanSource src{};
                    src.pixels = row.data();
                    SpanContext ctx{};
                    ctx.destination = dst.data() + offset;
                    spanTableScanline[spanBlendAlpha](&ctx, &src, n);
                    ASSERT_EQ(dst, want) << "runs " << body << "/" << odd << ", " << n << " pixels at " << offset;
                }
            }
        }
    }
}

// The rows form of "alpha" over rows against the row entry's scalar twin
// called row by row: runs of clear, opaque and mixed words, lengths around
// the blocks of sixteen, the destination apart from the source rows, one
// word into them, one row into them and one word before them, rows going
// down and up; the same words result and the pointers are left as they were.
TEST(BlendSpans, AlphaRowsFormMatchesRowByRow) {
    SpanFunction entry = spanTableScanline[spanBlendAlpha];
    SpanRowsFunction rows = spanRowsForm(entry);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(spanRowsForm(spanTableScanline[spanBlendAdd]), nullptr);
    SpanFunction twin = spanBlendScalarTwin(entry);
    std::mt19937 rng(44);
    constexpr int32_t pitch = 40, rowCount = 4;
    // The destination's first word past the source's, and the rows' way (1 down).
    struct Place {
        ptrdiff_t offset, way;
    };
    const Place places[] = {{1000, 1}, {1, 1}, {pitch, 1}, {-1, 1}, {1000, -1}, {1, -1}, {pitch, -1}, {-1, -1}};
    for (int32_t n : {0, 1, 4, 15, 16, 17, 32, 35, 40}) {
        for (Place place : places) {
            std::vector<uint32_t> words(3000);
            for (size_t i = 0; i < words.size(); i++) {
                int run = int(i / 8 % 4);
                words[i] = run == 0 ? 0u : run == 1 ? (rng() | 0xFF000000u) : edgeWord(rng, rng() & 255u);
            }
            std::vector<uint32_t> want = words;
            for (int k = 0; k < 2; k++) {
                std::vector<uint32_t>& buffer = k ? want : words;
                SpanSource src{};
                src.pixels = buffer.data() + 500;
                src.rowAdvance = place.way * 4 * pitch;
                SpanContext ctx{};
                ctx.destination = buffer.data() + 500 + place.offset;
                ctx.destinationRowAdvance = place.way * 4 * (pitch + 1);
                if (k == 0) {
                    rows(&ctx, &src, n, rowCount);
                    EXPECT_EQ(src.pixels, buffer.data() + 500);
                    EXPECT_EQ(ctx.destination, buffer.data() + 500 + place.offset);
                    continue;
                }
                for (int32_t r = 0; r < rowCount; r++) {
                    twin(&ctx, &src, n);
                    src.pixels = pixelStep(src.pixels, src.rowAdvance);
                    ctx.destination = pixelStep(ctx.destination, ctx.destinationRowAdvance);
                }
            }
            ASSERT_EQ(words, want) << n << " pixels, destination " << place.offset << " words on, rows " << place.way;
        }
    }
}

// A row blended onto itself one word to the left reads each word before the
// pixel over it is written, whatever the span's length.
TEST(BlendSpans, RowBlendedOneWordLeftReadsWordsBeforeWritingThem) {
    for (int mode : {1, 2, 5}) {
        for (int32_t n = 1; n <= 40; n++) {
            std::vector<uint32_t> row(size_t(n) + 1), want(size_t(n) + 1);
            for (int32_t i = 0; i <= n; i++) row[i] = 0x80000000u | 0x00010203u * uint32_t(i + 1);
            want = row;
            for (int32_t i = 0; i < n; i++) want[i] = blendByRule(mode, row[i + 1], row[i], 0, 0);
            SpanSource src{};
            src.pixels = row.data() + 1;
            SpanContext ctx{};
            ctx.destination = row.data();
            spanTableScanline[mode](&ctx, &src, n);
            ASSERT_EQ(row, want) << "blend " << mode << ", " << n << " pixels";
        }
    }
}

// A texture drawn into itself one texel to the right: each texel is read
// after the pixel before it was written, as one pixel at a time does.
TEST(BlendSpans, TextureDrawnOntoItselfReadsPixelByPixel) {
    for (const SpanFunction* table : {spanTableTexture.data(), spanTableTextureWrap.data()}) {
        for (int mode : {1, 2, 5}) {
            uint32_t texels[32], want[32];
            for (int i = 0; i < 32; i++) texels[i] = want[i] = uint32_t(i) * 0x01010101u | 0x40000000u;
            for (int i = 0; i < 12; i++) want[i + 1] = blendByRule(mode, want[i], want[i + 1], 0, 0);
            SpanSource src{};
            src.pixels = texels;
            src.rowWord = 1;
            src.columnWord = 15;
            src.flags = 4;
            src.sampler = texelWrap;
            src.step[1] = 1024;
            SpanContext ctx{};
            ctx.destination = texels + 1;
            table[mode](&ctx, &src, 12);
            EXPECT_EQ(std::vector<uint32_t>(texels, texels + 32), std::vector<uint32_t>(want, want + 32)) << mode;
        }
    }
}

// A falling channel is shifted to end at 0; a channel above 255 stays 255
// and does not spill into its neighbour.
TEST(BlendSpans, RampClampsItsChannels) {
    SpanSource src{};
    src.value[0] = 100 << 10;
    src.step[0] = -(50 << 10);
    src.value[1] = 300 << 10;
    src.value[3] = 255 << 10;
    uint32_t d[4] = {};
    SpanContext ctx{};
    ctx.destination = d;
    spanTableRamp[1](&ctx, &src, 4);
    EXPECT_EQ(d[0], 0xFFC8FF00u);
    EXPECT_EQ(d[1], 0xFF96FF00u);
    EXPECT_EQ(d[2], 0xFF64FF00u);
    EXPECT_EQ(d[3], 0xFF32FF00u);
}

}  // namespace
