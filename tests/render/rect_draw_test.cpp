#include "render_test_support.h"

#include <algorithm>
#include <functional>
#include <random>

#include "blend_rules.h"

using namespace renderTest;
using blendrule::blendByRule;

namespace {

constexpr uint32_t bg = 0xdeadbeef;

class RectDrawTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        screenOn(W, H, bg);
    }
    static uint32_t texel(int32_t x, int32_t y, uint32_t tag = 1) { return tag << 24 | uint32_t(y) << 12 | uint32_t(x); }
    // Every screen pixel against the expected function; the first mismatch.
    ::testing::AssertionResult screenIs(const std::function<uint32_t(int32_t, int32_t)>& want) {
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                if (px(x, y) != want(x, y))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                         << px(x, y) << ", want " << want(x, y);
        return ::testing::AssertionSuccess();
    }
    static bool inside(int32_t x, int32_t y, const Rect& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }
};

// Fills clipped at every edge of the viewport, with positive and negative origins.
TEST_F(RectDrawTest, FillsClipAtEveryEdge) {
    struct Case {
        Rect rect;
        int32_t ox, oy;
        Rect viewport;
    };
    const Case cases[] = {
        {{-5, -5, 10, 10}, 0, 0, {0, 0, W, H}},      {{50, 40, 80, 60}, 0, 0, {0, 0, W, H}},
        {{0, 0, W, H}, -20, -30, {0, 0, W, H}},      {{0, 0, 10, 10}, 60, 45, {0, 0, W, H}},
        {{2, 2, 40, 40}, 3, -4, {5, 6, 30, 20}},     {{-100, -100, 100, 100}, 0, 0, {1, 1, W - 1, H - 1}},
        {{10, 10, 10, 20}, 0, 0, {0, 0, W, H}},      {{10, 10, 20, 20}, 5, 5, {0, 0, W, H}},
        {{INT32_MAX - 5, 0, INT32_MAX, 5}, 10, 0, {0, 0, W, H}},
    };
    for (const Case& c : cases) {
        screenOn(W, H, bg);
        originSet(c.ox, c.oy);
        viewportSet(c.viewport.x0, c.viewport.y0, c.viewport.x1, c.viewport.y1);
        call(builtinRendFill, {intValue(c.rect.x0), intValue(c.rect.y0), intValue(c.rect.x1), intValue(c.rect.y1),
                               intValue(0x11)});
        Rect placed{int32_t(uint32_t(c.rect.x0) + uint32_t(c.ox)), int32_t(uint32_t(c.rect.y0) + uint32_t(c.oy)),
                    int32_t(uint32_t(c.rect.x1) + uint32_t(c.ox)), int32_t(uint32_t(c.rect.y1) + uint32_t(c.oy))};
        Rect clipped;
        rectIntersect(clipped, placed, viewportGet());
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) { return inside(x, y, clipped) ? 0x11u : bg; }))
            << c.rect.x0 << "," << c.rect.y0 << " origin " << c.ox << "," << c.oy;
    }
    // Four arguments use the current colour; three leave y1 at 0.
    screenOn(W, H, bg);
    originSet(0, 0);
    viewportReset();
    renderSetColor(0x22);
    call(builtinRendFill, {intValue(0), intValue(0), intValue(2), intValue(2)});
    EXPECT_EQ(px(1, 1), 0x22u);
    call(builtinRendFill, {intValue(4), intValue(0), intValue(6)});
    EXPECT_EQ(px(4, 0), bg);
}

TEST_F(RectDrawTest, SkipRows) {
    skipSet(1);
    rectFill(0, 0, 4, 10, 0x33);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x < 4 && y < 10 && y % 2 == 0 ? 0x33u : bg; }));
    // A blit with skip rows shows the first rows of the texture stretched.
    screenOn(W, H, bg);
    Texture* t = taggedTexture(16, 16, 1);
    brushSetTexture(t);
    spriteDrawWhole(0, 0);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x < 16 && y < 16 && y % 2 == 0 ? texel(x, y / 2) : bg; }));
}

// The skip set while a smaller target was current still spaces the rows on
// the target drawn on; steps past its height draw the first row only.
TEST_F(RectDrawTest, SkipRowsSetUnderAnotherTarget) {
    Texture* small = textureCreate(4, 8, atomIntern("four rows"), nullptr);
    Texture* t = taggedTexture(W, H, 1);
    const int32_t skips[] = {10, H - 2, H - 1, H, INT32_MAX - 1, INT32_MAX};
    for (int32_t skip : skips) {
        renderSetTarget(small);
        skipSet(skip);
        renderSetTarget(nullptr);
        int64_t step = int64_t(skip) + 1;
        screenOn(W, H, bg);
        rectFill(0, 0, W / 2, H, 0x44);
        brushSetTexture(t);
        spriteDrawWhole(W / 2, 0);
        brushSetTexture(nullptr);
        // Drawn row k shows the texture's row k.
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
            if (y % step != 0) return bg;
            return x < W / 2 ? 0x44u : texel(x - W / 2, int32_t(y / step));
        })) << skip;
    }
}

// Blits place the source through pass 0's offset; clipped at every edge,
// with negative origins, positions and frames.
TEST_F(RectDrawTest, BlitsAndSprites) {
    Texture* t = taggedTexture(32, 24, 1);
    bitmapSetFrameGrid(&t->bitmap, 2, 2, 0, 0);  // frames of 8 x 12, 4 columns, 2 rows
    struct Case {
        int32_t x, y, sx, sy, w, h, frame, ox, oy;
        Rect viewport;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 32, 24, -1, 0, 0, {0, 0, W, H}},
        {-10, -5, 0, 0, 32, 24, -1, 0, 0, {0, 0, W, H}},
        {50, 40, 0, 0, 32, 24, -1, 0, 0, {0, 0, W, H}},
        {10, 10, 0, 0, 32, 24, -1, -20, -15, {0, 0, W, H}},
        {3, 4, 8, 8, 16, 16, -1, 2, 2, {4, 5, 20, 17}},
        {5, 5, 0, 0, 8, 12, 5, 0, 0, {0, 0, W, H}},
        {5, 5, 0, 0, 8, 12, 99, -3, 0, {0, 0, W, H}},
        {5, 5, 2, 3, 8, 12, 6, 0, 0, {0, 0, W, H}},
        {70, 5, 0, 0, 32, 24, -1, 0, 0, {0, 0, W, H}},
    };
    brushSetTexture(t);
    for (const Case& c : cases) {
        screenOn(W, H, bg);
        originSet(c.ox, c.oy);
        viewportSet(c.viewport.x0, c.viewport.y0, c.viewport.x1, c.viewport.y1);
        brushDrawSprite(c.x, c.y, c.sx, c.sy, c.w, c.h, c.frame);
        BitmapRect frame = bitmapFrameRect(&t->bitmap, c.frame);
        int32_t dx = c.x + c.ox, dy = c.y + c.oy;  // where (sx, sy) lands
        Rect dest{dx, dy, dx + c.w - c.sx, dy + c.h - c.sy};
        Rect source{dx - c.sx, dy - c.sy, dx - c.sx + frame.width, dy - c.sy + frame.height};
        Rect r1, r2;
        rectIntersect(r1, dest, source);
        rectIntersect(r2, r1, viewportGet());
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
            if (!inside(x, y, r2)) return bg;
            return texel(frame.x + x - (dx - c.sx), frame.y + y - (dy - c.sy));
        })) << "sprite at " << c.x << "," << c.y << " frame " << c.frame;
        EXPECT_EQ(passLookup(0)->offsetX, 0);
        EXPECT_EQ(passLookup(0)->frame, -1);
    }
    // A frame of a bitmap with a grid, and the last frame for one past the end.
    screenOn(W, H, bg);
    originSet(0, 0);
    viewportReset();
    spriteDrawFrame(0, 0, 99);
    EXPECT_EQ(px(0, 0), texel(24, 12));
    EXPECT_EQ(px(7, 11), texel(31, 23));
    EXPECT_EQ(px(8, 0), bg);
}

// A sprite reads its texture at its own place and frame and leaves pass 0's
// as they were: they still place the next blit. A node reading another pass
// keeps that pass's offset while a sprite draws.
TEST_F(RectDrawTest, SpritesLeavePassOffsetsToOtherDraws) {
    Texture* t = taggedTexture(32, 24, 1);
    bitmapSetFrameGrid(&t->bitmap, 2, 2, 0, 0);  // frames of 8 x 12
    brushSetTexture(t);
    originSet(3, 2);
    passSetOffset(0, 40, 30);
    passSetFrame(0, 1);
    struct Step {
        bool sprite;
        Rect at;  // where the texture's frame lands
        int32_t frame;
    };
    const Step steps[] = {{true, {5, 6, 13, 18}, 6}, {false, {40, 30, 48, 42}, 1}, {true, {-1, 4, 7, 16}, 2}};
    for (const Step& s : steps) {
        screenOn(W, H, bg);
        if (s.sprite) brushDrawSprite(s.at.x0 - 1, s.at.y0 - 2, 2, 0, 8, 12, s.frame);
        else brushDrawRect(-3, -2, W, H, 0, 1, 2);
        BitmapRect f = bitmapFrameRect(&t->bitmap, s.frame);
        Rect drawn = s.at;
        if (s.sprite) drawn.x0 += 2;  // the window starts at texel 2
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
            return inside(x, y, drawn) ? texel(f.x + x - s.at.x0, f.y + y - s.at.y0) : bg;
        })) << (s.sprite ? "sprite" : "blit") << " frame " << s.frame;
        EXPECT_EQ(passLookup(0)->offsetX, 40);
        EXPECT_EQ(passLookup(0)->offsetY, 30);
        EXPECT_EQ(passLookup(0)->frame, 1);
    }
    // A second node draws pass 1's texture over the sprite, at pass 1's offset.
    Texture* u = taggedTexture(6, 5, 2, "over");
    passSetTexture(1, u);
    passSetOffset(1, 4, 5);
    brushAppend(1);
    screenOn(W, H, bg);
    originSet(0, 0);
    brushDrawSprite(0, 0, 0, 0, 32, 24, -1);
    EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
        return inside(x, y, Rect{4, 5, 10, 10}) ? texel(x - 4, y - 5, 2) : bg;
    }));
}

// The pass texture wins over the node's; a pattern repeats its frame in both
// directions from the pass offset, also for negative offsets.
TEST_F(RectDrawTest, PatternsWrapInsideTheirFrame) {
    Texture* t = taggedTexture(8, 6, 2);
    bitmapSetFrameGrid(&t->bitmap, 1, 2, 0, 0);  // frames of 4 x 3
    brushSetRenderer(atomIntern("pattern"));
    brushSetTexture(taggedTexture(4, 4, 3, "other"));
    passSetTexture(0, t);
    const int32_t offsets[][3] = {{0, 0, -1}, {5, 7, -1}, {-3, -11, 3}, {2, 1, 2}};
    for (const auto& o : offsets) {
        screenOn(W, H, bg);
        passSetOffset(0, o[0], o[1]);
        passSetFrame(0, o[2]);
        brushDrawRect(-1, -1, 30, 20, 0, 1, 2);
        BitmapRect f = bitmapFrameRect(&t->bitmap, o[2]);
        auto mod = [](int32_t a, int32_t m) { return ((a % m) + m) % m; };
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
            if (x >= 30 || y >= 20) return bg;
            return texel(f.x + mod(x - o[0], f.width), f.y + mod(y - o[1], f.height), 2);
        })) << "offset " << o[0] << "," << o[1] << " frame " << o[2];
    }
}

// Ramps step each channel on its own: across by (colour 2 - colour 0) / w,
// down by (colour 1 - colour 0) / h; the indices choose the directions.
TEST_F(RectDrawTest, RampsPerChannel) {
    brushSetRenderer(atomIntern("ramp"));
    call(builtinRendSetPassColors, {intValue(1), intsValue({int32_t(0xff00000a), int32_t(0xff00400a), int32_t(0xff80000a)})});
    brushDrawRect(0, 0, 16, 16, 0, 1, 2);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) {
        if (x >= 16 || y >= 16) return bg;
        return 0xff00000au | uint32_t(8 * x) << 16 | uint32_t(4 * y) << 8;
    }));
    screenOn(W, H, bg);
    brushDrawRect(0, 0, 16, 16, 0, 2, 1);
    EXPECT_EQ(px(15, 0), 0xff003c0au);  // green now runs across
    EXPECT_EQ(px(0, 15), 0xff78000au);  // red down
    // Equal vertex colours give exactly that colour everywhere.
    screenOn(W, H, bg);
    call(builtinRendSetPassColors, {intValue(1), intsValue({0x123456, 0x123456, 0x123456})});
    brushDrawRect(3, 3, 40, 30, 0, 1, 2);
    EXPECT_EQ(px(3, 3), 0x123456u);
    EXPECT_EQ(px(39, 29), 0x123456u);
}

// A sampled texture: rows come from the first attribute times the width,
// columns from the second times the height.
TEST_F(RectDrawTest, SampledTextures) {
    Texture* t = taggedTexture(16, 16, 4);
    brushSetRenderer(atomIntern("texture"));
    brushSetTexture(t);
    // Vertex 0 top-left, 1 bottom-left, 2 top-right.
    call(builtinRendSetPassParams, {intValue(1), floatsValue({0, 1, 0}), floatsValue({0, 0, 1})});
    brushDrawRect(0, 0, 16, 16, 0, 1, 2);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x < 16 && y < 16 ? texel(x, y, 4) : bg; }));
    // Sides that are not powers of two read transparent black.
    screenOn(W, H, bg);
    brushSetTexture(taggedTexture(12, 16, 4, "odd"));
    brushDrawRect(0, 0, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(1, 1), 0u);
    // Attributes (0.5, 0.25) everywhere on a 64 x 32 texture: row 32, column 8.
    Texture* wide = taggedTexture(64, 32, 5, "wide");
    brushSetTexture(wide);
    call(builtinRendSetPassParams, {intValue(1), floatsValue({0.5f, 0.5f, 0.5f}), floatsValue({0.25f, 0.25f, 0.25f})});
    brushSetSampler(atomIntern("min"));
    brushDrawRect(0, 0, 2, 2, 0, 1, 2);
    EXPECT_EQ(px(1, 1), texel(8, 0, 5));  // wrapped row 32 & 31 = 0
    brushSetMapper(atomIntern("clip"));
    brushDrawRect(0, 0, 2, 2, 0, 1, 2);
    EXPECT_EQ(px(1, 1), texel(8, 31, 5));
}

TEST_F(RectDrawTest, BlitPlacementAndFallback) {
    Texture* t = taggedTexture(16, 16, 1);
    brushSetTexture(t);
    passSetOffset(0, 10, 20);
    brushDrawRect(0, 0, 100, 100, 0, 1, 2);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) {
        return x >= 10 && x < 26 && y >= 20 && y < 36 ? texel(x - 10, y - 20) : bg;
    }));
    // No texture anywhere: one transparent black pixel at the pass offset.
    screenOn(W, H, bg);
    brushSetTexture(nullptr);
    brushDrawRect(0, 0, 100, 100, 0, 1, 2);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x == 10 && y == 20 ? 0u : bg; }));
    // A dropped texture reads as no texture.
    screenOn(W, H, bg);
    brushSetTexture(t);
    objectDestroyByKind(t->handle);
    brushDrawRect(0, 0, 100, 100, 0, 1, 2);
    EXPECT_EQ(px(10, 20), 0u);
    EXPECT_EQ(px(11, 20), bg);
}

// Freeing the target texture, then drawing: the drawing lands on the screen.
TEST_F(RectDrawTest, FreeingTheTargetThenDrawing) {
    Texture* target = textureCreate(8, 8, atomIntern("target"), nullptr);
    renderSetTarget(target);
    rectFill(0, 0, 8, 8, 0x44);
    EXPECT_EQ(target->bitmap.pixels[63], 0x44u);
    objectDestroyByKind(target->handle);
    rectFill(0, 0, 2, 2, 0x45);
    EXPECT_EQ(px(1, 1), 0x45u);
    Texture* other = textureCreate(8, 8, atomIntern("other"), nullptr);
    renderSetTarget(other);
    textureFree(other);
    renderSetColor(0x46);
    brushSetRenderer(atomIntern("fill"));
    brushDrawRect(2, 2, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(3, 3), 0x46u);
}

// A brush that tests without a test target draws nothing through the brush;
// rectFill still draws.
TEST_F(RectDrawTest, MayDrawGatesBrushDrawing) {
    brushSetTest(atomIntern("less"));
    brushSetRenderer(atomIntern("fill"));
    renderSetColor(0x55);
    brushDrawRect(0, 0, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(0, 0), bg);
    rectFill(0, 0, 4, 4, 0x56);
    EXPECT_EQ(px(0, 0), 0x56u);
    // Colour write off and no test: nothing is written.
    brushSetTest(0);
    brushSetWrite(0, 0);
    brushDrawRect(0, 0, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0x56u);
}

// A setting that changes what the chain computes recompiles it; a pass
// number or texture only re-resolves the sources.
TEST_F(RectDrawTest, BrushRecompiledAfterASettingChanges) {
    Brush* b = brushCurrent();
    brushSetRenderer(atomIntern("fill"));
    renderSetColor(0x61);
    brushDrawRect(0, 0, 2, 2, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0x61u);
    EXPECT_EQ(b->modeBits, modeColour);
    PixelOp* chain = b->chain;
    brushSetPass(0);
    EXPECT_EQ(b->dirty, 0);
    EXPECT_EQ(b->changed, 1);
    brushDrawRect(0, 0, 2, 2, 0, 1, 2);
    EXPECT_EQ(b->chain, chain);

    Texture* t = taggedTexture(4, 4, 1);
    brushSetTexture(t);
    brushSetRenderer(0);
    EXPECT_EQ(b->dirty, 1);
    brushDrawRect(0, 0, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(3, 3), texel(3, 3));
    EXPECT_EQ(b->dirty, 0);

    // A node pass past the table reads the one cleared pass; the table keeps its size.
    int32_t passes = passCount();
    brushSetRenderer(atomIntern("fill"));
    brushSetPass(5000);
    renderSetColor(0x62);
    brushDrawRect(0, 0, 1, 1, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0u);
    EXPECT_EQ(passCount(), passes);
}

// Choosing the current brush again keeps its resolved sources, as sprites
// choose their part's brush and texture before every part: whatever changes
// them meanwhile (the node's texture, pass 0's, a texture's pixels gone or
// new) shows in the next draw.
TEST_F(RectDrawTest, ChoosingTheCurrentBrushAgainSeesWhatChangedMeanwhile) {
    Brush* b = brushCreate();
    Texture* one = taggedTexture(4, 4, 1, "one");
    Texture* two = taggedTexture(4, 4, 2, "two");
    auto draw = [&](Texture* t) {
        brushSelect(b);
        brushSetTexture(t);
        brushDrawSprite(0, 0, 0, 0, 4, 4, -1);
        return px(3, 2);
    };
    EXPECT_EQ(draw(one), texel(3, 2, 1));
    EXPECT_EQ(draw(two), texel(3, 2, 2));
    EXPECT_EQ(draw(one), texel(3, 2, 1));
    passSetTexture(0, two);  // read before the node's
    EXPECT_EQ(draw(one), texel(3, 2, 2));
    textureDropPixels(two);
    EXPECT_EQ(draw(one), texel(3, 2, 1));
    ASSERT_TRUE(bitmapAlloc(&two->bitmap, 4, 4));
    for (int32_t i = 0; i < 16; i++) two->bitmap.pixels[i] = texel(i % 4, i / 4, 3);
    EXPECT_EQ(draw(one), texel(3, 2, 3));
    passSetTexture(0, nullptr);
    brushSelect(nullptr);
    brushFree(b);
}

// Choosing another brush clears the default one, whether its chain is kept
// (settings that compile as a cleared brush's) or built anew: what it drew
// with before is gone when it draws again.
TEST_F(RectDrawTest, TheDefaultBrushComesBackCleared) {
    Brush* b = brushCreate();
    Texture* old = taggedTexture(4, 4, 1, "old");
    Texture* fresh = taggedTexture(4, 4, 2, "fresh");
    passSetTexture(3, old);
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"texture", [&] { brushSetTexture(old); }},
        {"pass", [&] { brushSetPass(3); }},
        {"blend drawn, then set back", [&] {
             brushSetBlending(atomIntern("add"));
             brushDrawRect(0, 0, 1, 1, 0, 1, 2);
             brushSetBlending(0);
         }},
        {"blend", [&] { brushSetBlending(atomIntern("add")); }},
        {"renderer", [&] { brushSetRenderer(atomIntern("fill")); }},
    };
    for (const Case& c : cases) {
        brushSelect(nullptr);
        c.set();
        brushSelect(b);
        brushSelect(nullptr);
        screenOn(W, H, bg);
        brushSetTexture(fresh);
        brushDrawSprite(0, 0, 0, 0, 4, 4, -1);
        EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) { return x < 4 && y < 4 ? texel(x, y, 2) : bg; })) << c.what;
    }
    brushFree(b);
}

// Children draw onto their parent's source in a temporary row before the
// parent's blend applies it; siblings draw one after another.
TEST_F(RectDrawTest, CompositesAndSequences) {
    spanOverride(spanTableScanline, 2, addRow);
    spanOverride(spanTableFlat, 2, nullptr);  // make the fill node fall back to the composite
    screenOn(W, H, 0x01010101);
    brushSetRenderer(atomIntern("fill"));
    brushSetBlending(atomIntern("add"));
    renderSetColor(0x10101010);
    brushDrawRect(0, 0, 2, 1, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0x11111111u);
    EXPECT_EQ(brushCurrent()->chain->span, &spanComposite);

    brushNest(1);  // child: pass 1's flat colour copied over the temporary row
    brushSetRenderer(atomIntern("fill"));
    passSetColor(1, 0x02020202);
    brushDrawRect(0, 1, 2, 2, 0, 1, 2);
    EXPECT_EQ(px(0, 1), 0x03030303u);

    brushBack();
    brushAppend(2);  // a sibling drawing pass 2's texture on top
    Texture* t = taggedTexture(4, 4, 1);
    passSetTexture(2, t);
    brushDrawRect(0, 2, 2, 3, 0, 1, 2);
    EXPECT_EQ(px(0, 2), texel(0, 2));
    EXPECT_EQ(brushCurrent()->chain->span, &spanSequence);
}

SpanContext seenContext;
SpanSource* seenSource;
uint32_t* seenPixels;
void recordRowTest(SpanContext* c, SpanSource* s, int32_t) {
    seenContext = *c;
    seenSource = s;
    seenPixels = s->pixels;
}

// The compare-and-write test over a test texture compares from a scratch row
// of its own.
TEST_F(RectDrawTest, TestTextureWriteHasAScratchRow) {
    spanOverride(testTableRow, 1, recordRowTest);
    Texture* depth = textureCreate(H, W, atomIntern("depth"), nullptr);
    renderSetTestTarget(depth);
    brushSetTest(atomIntern("less"));
    brushSetTestRenderer(atomIntern("fill"));
    brushSetWrite(1, atomIntern("test"));
    brushSetRenderer(atomIntern("fill"));
    seenSource = nullptr;
    brushDrawRect(0, 0, 5, 1, 0, 1, 2);
    spanOverride(testTableRow, 1, testTableRow[1]);
    ASSERT_NE(seenSource, nullptr);
    EXPECT_NE(seenContext.scratchRow, nullptr);
    EXPECT_EQ(seenPixels, seenContext.scratchRow);
    EXPECT_NE(seenContext.testBytes, nullptr);
    EXPECT_EQ(brushCurrent()->modeBits, modeColour | modeTest | modeCompare);
    EXPECT_EQ(renderGlobals.scratch.used, 0);
}

// Depth sources: vertex depths plus the pass's z offset.
TEST_F(RectDrawTest, DepthSources) {
    passGet(0)->zOffset = 100;
    spanSourceCompilingNode = &brushCurrent()->root;
    SpanSource* flat = spanSourceDepthFlat();
    SpanSource* interp = spanSourceDepthInterp();
    spanSourceCompilingNode = nullptr;
    TriangleSetup setup{};
    setup.m1 = -1.0f / 10;
    setup.m2 = -1.0f / 10;
    spanSourceSetupTriangle(flat, setup);
    spanSourceSetupTriangle(interp, setup);
    EXPECT_EQ(flat->flatValue, 100u);
    spanSourceBeginSection(interp, RowStart{3, 4, 3.0f, 4.0f, 0, 1});
    EXPECT_EQ(interp->value[0], 100);
    EXPECT_EQ(interp->step[0], 0);
    spanSourceNextRow(interp, false);
    EXPECT_EQ(interp->value[0], 100);
    spanSourceFree(flat);
    spanSourceFree(interp);
}

}  // namespace

namespace {

// rectFill takes the flat span of the root blend: "mask", "malpha" and
// "cookie" have none that draws; "add" adds.
TEST_F(RectDrawTest, FillsUseTheRootBlend) {
    spanOverridesClear();
    const struct {
        const char* blend;
        uint32_t want;
    } cases[] = {{"mask", 0x10203040}, {"malpha", 0x10203040}, {"cookie", 0x10203040},
                 {"add", 0x11223344},  {"xor", 0x11223344}, {"copy", 0x01020304}};
    for (const auto& c : cases) {
        screenOn(W, H, 0x10203040);
        brushSetBlending(atomIntern(c.blend));
        rectFill(0, 0, 3, 3, 0x01020304);
        EXPECT_EQ(px(2, 2), c.want) << c.blend;
        EXPECT_EQ(px(3, 3), 0x10203040u) << c.blend;
    }
}

// Fills whose rows follow one another in memory (the whole target width, no
// skip) are one span: every pixel as the rule gives it, nothing outside the
// rectangle, with the real flat spans, on the screen and on a texture.
TEST_F(RectDrawTest, FillsOfRowsThatFollowInMemory) {
    spanOverridesClear();
    std::mt19937 rng(11);
    Texture* t = textureCreate(H, W, atomIntern("fill target"), nullptr);
    const struct {
        Rect rect;
        int32_t skip;
        const char* blend;
        int mode;
    } cases[] = {
        {{0, 0, W, H}, 0, "", 1},          {{0, 5, W, 6}, 0, "", 1},       {{0, 3, W, 40}, 0, "add", 2},
        {{-9, -9, W + 9, 20}, 0, "xor", 13}, {{0, 2, W, 30}, 1, "", 1},     {{0, 2, W, 30}, 2, "add", 2},
        {{1, 0, W, H}, 0, "", 1},          {{0, 0, W - 1, H}, 0, "alpha", 5},
    };
    for (Texture* target : {static_cast<Texture*>(nullptr), t}) {
        for (const auto& c : cases) {
            renderSetTarget(target);
            uint32_t* pixels = target ? target->bitmap.pixels : screen.data();
            for (int32_t i = 0; i < W * H; i++) pixels[i] = rng();
            std::vector<uint32_t> want(pixels, pixels + W * H);
            uint32_t colour = rng();
            for (int32_t y = std::max(c.rect.y0, 0); y < std::min(c.rect.y1, H); y++)
                for (int32_t x = std::max(c.rect.x0, 0); x < std::min(c.rect.x1, W); x++)
                    if ((y - std::max(c.rect.y0, 0)) % (c.skip + 1) == 0)
                        want[size_t(y) * W + x] = blendByRule(c.mode, colour, want[size_t(y) * W + x], 0, 0);
            brushClear(brushCurrent());
            if (*c.blend) brushSetBlending(atomIntern(c.blend));
            skipSet(c.skip);
            rectFill(c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1, colour);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels))
                << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1 << " skip " << c.skip << " "
                << c.blend << (target ? " on the texture" : "");
        }
    }
    skipSet(0);
    renderSetTarget(nullptr);
}

// The real blend spans over blits whose rows follow one another in memory,
// in the source as in the target: every pixel as blended one by one, row
// after row, also where the target is the source texture one row down (each
// row then reads the row just written).
TEST_F(RectDrawTest, BlitsOfRowsThatFollowInMemory) {
    spanOverridesClear();
    std::mt19937 rng(5);
    Texture* t = textureCreate(H, W, atomIntern("wide"), nullptr);
    for (const char* blend : {"", "add", "alpha"}) {
        SCOPED_TRACE(blend);
        int mode = *blend == 0 ? 1 : blend[1] == 'd' ? 2 : 5;
        std::vector<uint32_t> texels(size_t(W) * H), want(size_t(W) * H);
        for (uint32_t& w : texels) w = rng() % 3 == 0 ? rng() | 0xFF000000u : rng();
        std::copy(texels.begin(), texels.end(), t->bitmap.pixels);
        screenOn(W, H, 0);
        for (uint32_t& p : screen) p = rng();
        for (size_t i = 0; i < want.size(); i++) want[i] = blendByRule(mode, texels[i], screen[i], 0, 0);
        brushClear(brushCurrent());
        if (*blend) brushSetBlending(atomIntern(blend));
        brushSetTexture(t);
        brushDrawRect(0, 0, W, H, 0, 1, 2);
        EXPECT_EQ(screen, want);

        want = texels;
        for (int32_t y = 1; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                want[size_t(y) * W + x] = blendByRule(mode, want[size_t(y - 1) * W + x], want[size_t(y) * W + x], 0, 0);
        renderSetTarget(t);
        passSetOffset(0, 0, 1);
        brushDrawRect(0, 1, W, H, 0, 1, 2);
        passSetOffset(0, 0, 0);
        renderSetTarget(nullptr);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), t->bitmap.pixels));
    }
}

}  // namespace
