#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/span.h"
#include "render/span_source.h"
#include "render/spans_blend.h"
#include "blend_rules.h"

namespace {

using namespace blendrule;

// The modes pointer spans draw, one pixel at a time; "mask", "malpha" and
// "cookie" draw nothing here.
uint32_t pointByRule(int mode, uint32_t s, uint32_t d) {
    return mode >= 6 && mode <= 8 ? d : blendByRule(mode, s, d, 0, 0);
}

// Both tables, every entry, over address lists that repeat some words: each
// listed entry is blended once, in order, with its own colour or the one.
TEST(PointSpans, EveryEntryBlendsEachListedWordInOrder) {
    std::mt19937 rng(424242);
    for (bool one : {false, true}) {
        const SpanBlendTable& table = one ? spanTablePointColour : spanTablePointColours;
        for (int mode = 0; mode < kBlendCount; mode++) {
            SCOPED_TRACE((one ? "one colour, blend " : "colours, blend ") + std::to_string(mode));
            bool draws = mode != 0 && (mode < 6 || mode > 8);
            if (!draws) {
                EXPECT_EQ(table[mode], &spanNoop);
            }
            ASSERT_NE(table[mode], nullptr);
            for (int trial = 0; trial < 20; trial++) {
                int32_t n = 1 + int32_t(rng() % 24);
                std::vector<uint32_t> target(16), want;
                for (uint32_t& w : target) w = rng();
                want = target;
                std::vector<uint32_t*> at(n);
                std::vector<uint32_t> colours(n);
                uint32_t colour = rng();
                for (int32_t i = 0; i < n; i++) {
                    size_t k = rng() % target.size();
                    at[i] = &target[k];
                    colours[i] = rng() % 4 ? rng() : rng() & 0x00FFFF07u;
                    if (draws) want[k] = pointByRule(mode, one ? colour : colours[i], want[k]);
                }
                SpanSource src{};
                src.pixels = colours.data();
                src.flatValue = colour;
                SpanContext ctx{};
                ctx.destinationPointers = at.data();
                table[mode](&ctx, &src, n);
                ASSERT_EQ(target, want);
            }
        }
    }
}

TEST(PointSpans, WorkedExamples) {
    // "add" of 16 in every channel into two entries naming the same word.
    uint32_t word = 0x64646464u;
    uint32_t* twice[2] = {&word, &word};
    SpanSource src{};
    src.flatValue = 0x10101010u;
    SpanContext ctx{};
    ctx.destinationPointers = twice;
    spanTablePointColour[2](&ctx, &src, 2);
    EXPECT_EQ(word, 0x84848484u);

    // A line of opaque and half-transparent blue, "alpha": each pixel with its
    // own colour's alpha.
    uint32_t line[2] = {0xFFC80000u, 0xFFC80000u};
    uint32_t* at[2] = {&line[0], &line[1]};
    uint32_t colours[2] = {0xFF0000FFu, 0x800000FFu};
    src.pixels = colours;
    ctx.destinationPointers = at;
    spanTablePointColours[5](&ctx, &src, 2);
    EXPECT_EQ(line[0], 0xFF0000FFu);
    EXPECT_EQ(line[1], 0xFF6400FFu);  // red 200 becomes 100

    // "shr" by the blue channel 1 halves every channel.
    line[0] = 0x80402010u;
    src.flatValue = 0x00000001u;
    spanTablePointColour[14](&ctx, &src, 1);
    EXPECT_EQ(line[0], 0x40201008u);
}

}  // namespace
