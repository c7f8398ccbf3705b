/*
 * Draws lines and particle stamps into the fixture's target and compares the changed pixels with
 * results worked out by hand. A test sets viewport, origin, shape options or blending, draws, and
 * reads the target back, often through written(), which counts a pixel as drawn when it is not
 * zero. Drawing again for a fresh count therefore needs screenOn(W, H, 0) first; that call leaves
 * the shape options as they were.
 */
#include "render/line_draw.h"

#include <set>
#include <utility>

#include "render_test_support.h"

using namespace renderTest;

namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

class LineDrawTest : public RenderFixture {
protected:
    Pixels written() {
        Pixels out;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                if (px(x, y) != 0) out.insert({x, y});
        return out;
    }
    static bool inside(const std::pair<int32_t, int32_t>& p, const Rect& r) {
        return p.first >= r.x0 && p.first < r.x1 && p.second >= r.y0 && p.second < r.y1;
    }
};

constexpr uint32_t white = 0xFFFFFFFF;

TEST_F(LineDrawTest, BresenhamStepsAndTheLastPixel) {
    lineDraw(0, 0, 10, 5, white);
    // The ideal row is x / 2, and a tie stays on the smaller row: x = 1 gives 0.5 and row 0, x = 3
    // gives 1.5 and row 1. The end pixel (10, 5) is left out by default.
    const int32_t ys[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};
    Pixels want;
    for (int32_t x = 0; x < 10; x++) want.insert({x, ys[x]});
    EXPECT_EQ(written(), want);

    screenOn(W, H, 0);
    shapeSet(renderOptionAtoms().lastPixel, 1);
    lineDraw(0, 0, 10, 5, white);
    want.insert({10, 5});
    EXPECT_EQ(written(), want);

    // Steep lines step y; identical ends draw nothing even with the last pixel.
    screenOn(W, H, 0);
    lineDraw(3, 20, 1, 10, white);
    // The last-pixel option is still on, so 10 steps in y give 11 pixels.
    EXPECT_EQ(written().size(), 11u);
    EXPECT_EQ(px(3, 20), white);
    EXPECT_EQ(px(1, 10), white);
    screenOn(W, H, 0);
    lineDraw(5, 5, 5, 5, white);
    EXPECT_TRUE(written().empty());
}

TEST_F(LineDrawTest, GradientChannelsStepByEighteenFractionBits) {
    lineDrawGradient(0, 0, 4, 0, 0xFF000000, 0xFFFFFFFF);
    // Each channel climbs 255 / 4 = 63.75 per pixel and loses its fraction only when written:
    // 63.75 gives 0x3F, 127.5 gives 0x7F, 191.25 gives 0xBF. A step rounded to 63 would reach only
    // 0x7E at x = 2.
    const uint32_t want[] = {0xFF000000, 0xFF3F3F3F, 0xFF7F7F7F, 0xFFBFBFBF};
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(px(x, 0), want[x]) << x;
    EXPECT_EQ(px(4, 0), 0u);
    // Cut at the left edge, the colours start where the cut left them.
    screenOn(W, H, 0);
    viewportSet(2, 0, W, H);
    lineDrawGradient(0, 1, 4, 1, 0xFF000000, 0xFFFFFFFF);
    EXPECT_EQ(px(2, 1), 0xFF7F7F7Fu);
    EXPECT_EQ(px(3, 1), 0xFFBFBFBFu);
    EXPECT_EQ(px(1, 1), 0u);
}

// Lines leaving the viewport on every side end on its edge, include the cut
// end pixel and write nothing outside; origins move them first.
TEST_F(LineDrawTest, ClippedAtEveryEdge) {
    struct Case {
        int32_t x0, y0, x1, y1, ox, oy;
        int32_t endX, endY;  // the pixel the cut end must leave on the edge
    };
    const Rect v{8, 6, 40, 30};
    // The viewport's right and bottom are exclusive, so lines cut there finish at column 39 and
    // row 29. An end of -1 checks containment only. The origin (15, 12) moves its line to (15,
    // 12)-(25, 22). In the last case the x distance does not fit in 32 bits, so clipping needs
    // wider arithmetic.
    const Case cases[] = {
        {20, 10, -50, 10, 0, 0, 8, 10},   {20, 10, 100, 10, 0, 0, 39, 10},
        {20, 10, 20, -70, 0, 0, 20, 6},   {20, 10, 20, 99, 0, 0, 20, 29},
        {10, 20, 60, 45, 0, 0, -1, -1},   {-100, -100, 200, 200, 0, 0, -1, -1},
        {0, 0, 10, 10, 15, 12, -1, -1},   {INT32_MAX, 0, INT32_MIN, 20, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        screenOn(W, H, 0);
        viewportSet(v.x0, v.y0, v.x1, v.y1);
        originSet(c.ox, c.oy);
        lineDraw(c.x0, c.y0, c.x1, c.y1, white);
        Pixels got = written();
        for (const auto& p : got) EXPECT_TRUE(inside(p, v)) << p.first << "," << p.second;
        if (c.endX >= 0) {
            EXPECT_TRUE(got.count({c.endX, c.endY})) << c.x1 << "," << c.y1;
        }
    }
    // Entirely outside: nothing.
    screenOn(W, H, 0);
    viewportSet(v.x0, v.y0, v.x1, v.y1);
    lineDraw(0, 0, 60, 2, white);
    EXPECT_TRUE(written().empty());
}

TEST_F(LineDrawTest, SkipRowsKeepEveryOtherRowOfTheLine) {
    skipSet(1);
    viewportSet(0, 0, W, 20);
    lineDraw(5, 1, 5, 40, white);
    Pixels got = written();
    ASSERT_FALSE(got.empty());
    for (const auto& p : got) {
        EXPECT_EQ((p.second - 1) % 2, 0) << p.second;
        EXPECT_LT(p.second, 20);
    }
    EXPECT_EQ(got.size(), 10u);  // rows 1, 3, ..., 19
}

TEST_F(LineDrawTest, CopyBlendsLinesAsAlphaAndPointSpansUseTheRootBlend) {
    screenOn(W, H, 0xFF0000C8);
    // The source is added in full and the destination scaled by 128 / 256: alpha is 128 + 127 =
    // 255 and blue 128 + 100 = 228, so the pixel becomes 0xFF0000E4.
    lineDraw(0, 0, 2, 0, 0x80000080);  // half transparent blue over opaque red-less blue 0xC8
    EXPECT_EQ(px(0, 0), uint32_t(0x80 + ((0xFF * 128) >> 8)) << 24 | uint32_t(0x80 + ((0xC8 * 128) >> 8)));
    brushSetBlending(atomIntern("mask"));
    screenOn(W, H, 7);
    lineDraw(0, 0, 5, 0, white);
    EXPECT_EQ(px(0, 0), 7u);  // mask draws no points
}

TEST_F(LineDrawTest, SmoothLinesSplitTheirColourAcrossTwoRows) {
    shapeSet(renderOptionAtoms().smoothing, 1);
    // With smoothing on, coordinates are 16.16 fixed point. A y of 10.5 shares white between rows
    // 10 and 11 as 0x80 and 0x7F, which add up to 0xFF. The columns checked keep clear of the ends
    // at 4 and 20.
    lineDraw(int32_t(4.0 * 65536), int32_t(10.5 * 65536), int32_t(20.0 * 65536), int32_t(10.5 * 65536), white);
    for (int32_t x = 6; x < 18; x++) {
        EXPECT_EQ(px(x, 10), 0x80808080u) << x;
        EXPECT_EQ(px(x, 11), 0x7F7F7F7Fu) << x;
        EXPECT_EQ(px(x, 9), 0u);
        EXPECT_EQ(px(x, 12), 0u);
    }
    // A width and an offset far beyond the viewport leave it untouched.
    screenOn(W, H, 0);
    shapeSet(renderOptionAtoms().lineWidth, INT32_MAX);
    shapeSet(renderOptionAtoms().lineOffset, INT32_MIN);
    lineDraw(0, 0, 60 << 16, 40 << 16, white);
    EXPECT_TRUE(written().empty());
}

TEST_F(LineDrawTest, WidthLinesStayInsideAndPutTheShapeBack) {
    viewportSet(10, 10, 30, 30);
    shapeSet(renderOptionAtoms().lineWidth, 3);
    shapeSet(renderOptionAtoms().lineOffset, 1);
    // The first two arguments differ from the shape's 3 and 1, so the checks below notice values
    // the call leaves behind in renderState.
    lineDrawWidth(4, -2, 0.0f, 0.0f, 50.0f, 37.0f, white);
    Pixels got = written();
    EXPECT_FALSE(got.empty());
    for (const auto& p : got) EXPECT_TRUE(inside(p, Rect{10, 10, 30, 30})) << p.first << "," << p.second;
    EXPECT_EQ(renderState.subPixelShift, 0);
    EXPECT_EQ(renderState.lineWidth, 3);
    EXPECT_EQ(renderState.lineOffset, 1);
}

TEST_F(LineDrawTest, IndexLinesSkipIndicesOutsideTheStream) {
    call(builtinRendSetCoords, {intsValue({1, 10, 10}), intsValue({1, 1, 8})});
    call(builtinRendSetPassColors, {intValue(1), intsValue({int32_t(white), int32_t(white), int32_t(0xFF0000FF)})});
    // Indices are read in pairs against three vertices: (0, 1) and (1, 2) are drawn, while (1, 7)
    // and (-1, 2) each name a missing vertex and are skipped whole.
    call(builtinRendLinesIndex, {intValue(8), intsValue({0, 1, 1, 7, -1, 2, 1, 2})});
    Pixels got = written();
    EXPECT_EQ(got.size(), 9u + 7u);  // (1,1)-(10,1) and (10,1)-(10,8)
    EXPECT_EQ(px(1, 1), white);
    EXPECT_EQ(px(10, 1), 0xFFFFFFFFu);
    EXPECT_NE(px(10, 7), white);  // the gradient towards blue
    screenOn(W, H, 0);
    call(builtinRendLineStripIndex, {intValue(100), intsValue({0, 1})});
    EXPECT_EQ(written().size(), 9u);
}

TEST_F(LineDrawTest, ParticlesDrawWholeStampsOnly) {
    call(builtinRendParticleSelect, {intValue(3), intsValue({-1, 0, 0, 0, 1, 0})});
    EXPECT_EQ(particleStamp.left, 1);
    EXPECT_EQ(particleStamp.right, 1);
    viewportSet(10, 10, 30, 30);
    // The stamp reaches one pixel to each side. At (10, 12) it would need column 9, left of the
    // viewport, so that particle is dropped whole; at (11, 14) it covers columns 10 to 12 in its
    // own colour, 6.
    call(builtinRendParticles, {intValue(2), intsValue({10, 11}), intsValue({12, 14}), intsValue({5, 6})});
    Pixels want = {{10, 14}, {11, 14}, {12, 14}};
    EXPECT_EQ(written(), want);
    EXPECT_EQ(px(11, 14), 6u);
    // A count past the arrays draws what they hold; a stamp larger than the
    // points given takes only the pairs there are.
    screenOn(W, H, 0);
    viewportSet(0, 0, W, H);
    renderSetColor(9);
    call(builtinRendParticleSelect, {intValue(50), intsValue({0, 0, 0, 1})});
    EXPECT_EQ(particleStamp.count, 2);
    // Two x values but one y make a single particle at (3, 3), and the stamp adds the pixel below.
    // Without a colour array the colour set above, 9, is used.
    call(builtinRendParticles, {intValue(1000), intsValue({3, 4}), intsValue({3})});
    EXPECT_EQ(written(), (Pixels{{3, 3}, {3, 4}}));
    EXPECT_EQ(px(3, 4), 9u);
    // A new target gives the one-pixel stamp again.
    renderSetTarget(nullptr);
    EXPECT_EQ(particleStamp.count, 1);
}

TEST_F(LineDrawTest, ParticleColoursGoThroughThePalette) {
    Texture* palette = textureCreate(1, 4, atomIntern("palette"), nullptr);
    for (uint32_t i = 0; i < 4; i++) palette->bitmap.pixels[i] = 0x100 + i;
    paletteSet(palette);
    call(builtinRendParticles, {intValue(3), intsValue({1, 2, 3}), intsValue({1, 1, 1}), intsValue({2, 4, -1})});
    EXPECT_EQ(px(1, 1), 0x102u);
    EXPECT_EQ(px(2, 1), 0u);  // past the palette: not drawn
    EXPECT_EQ(px(3, 1), 0u);
    paletteSet(nullptr);
    // The fast form ignores origin and viewport and keeps to the target.
    originSet(5, 5);
    viewportSet(20, 20, 30, 30);
    // Only (0, 0) lies in the target: column W is one past the right edge and -1 is before the
    // left. The expected (1, 1) remains from the palette draw, as the screen is not cleared in
    // between.
    call(builtinRendParticlesFast,
         {intValue(3), intsValue({0, W, -1}), intsValue({0, 0, 3}), intsValue({11, 12, 13})});
    EXPECT_EQ(written(), (Pixels{{0, 0}, {1, 1}}));
    EXPECT_EQ(px(0, 0), 11u);
}

}  // namespace
