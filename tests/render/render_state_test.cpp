/*
 * Checks the renderer's global state without drawing anything: the frame reset, viewport and
 * clipping, colour and shape keywords, palette lookups, row skipping, the scratch arena, draw
 * targets and init. The tests change that state through builtins run with call or through the
 * direct setters, then read it back from renderState, renderGlobals and the getters. Because the
 * state is shared, the steps inside a test build on one another, and moving one changes what later
 * expectations see.
 */
#include "render_test_support.h"

using namespace renderTest;

namespace {

class RenderStateTest : public RenderFixture {};

// Moves settings away from their defaults before the reset, so that one the reset skipped would
// keep its odd value and fail here.
TEST_F(RenderStateTest, ResetRestoresTheFrameStartState) {
    Texture* palette = textureCreate(4, 4, atomIntern("pal"), nullptr);
    originSet(5, 7);
    skipSet(3);
    renderState.culling = 1.0f;
    viewportSet(1, 1, 2, 2);
    call(builtinRendSetShape, {atomValue("linewidth"), intValue(4)});
    call(builtinRendSetShape, {atomValue("smoothing"), intValue(1)});
    call(builtinRendSetShape, {atomValue("lastpixel"), intValue(1)});
    call(builtinRendSetColor, {atomValue("palettemask"), intValue(0xff)});
    paletteSet(palette);
    brushSetBlending(atomIntern("add"));
    brushSetTexture(palette);
    passSetOffset(0, 3, 4);
    renderSetColor(0x11223344);
    call(builtinRendSetColor, {atomValue("mask"), intValue(0x00ff00)});
    call(builtinRendSetColor, {atomValue("cookie"), intValue(0xabcdef)});

    renderStateReset();
    EXPECT_EQ(renderState.originX, 0);
    EXPECT_EQ(renderState.originYFixed, 0);
    EXPECT_EQ(renderState.skipRows, 0);
    EXPECT_EQ(renderState.culling, 0.0f);
    Rect v = viewportGet();
    EXPECT_EQ(v.x0, 0);
    EXPECT_EQ(v.x1, W);
    EXPECT_EQ(v.y1, H);
    EXPECT_EQ(renderState.lineWidth, 0);
    EXPECT_EQ(renderState.subPixelShift, 0);
    EXPECT_EQ(renderState.lastPixel, 0);
    EXPECT_EQ(renderGlobals.paletteMask, 0xFFFFFFFFu);
    EXPECT_EQ(paletteGet(), nullptr);
    EXPECT_EQ(renderGlobals.palettePointer, nullptr);
    EXPECT_EQ(brushCurrent(), &defaultBrush);
    EXPECT_EQ(defaultBrush.root.blend, 1);
    EXPECT_EQ(defaultBrush.root.texture, 0u);
    EXPECT_EQ(passLookup(0)->offsetX, 0);
    EXPECT_EQ(passLookup(0)->frame, -1);
    EXPECT_EQ(renderGetColor(), 0u);
    // Kept across resets.
    EXPECT_EQ(renderGlobals.colourKey, 0x00ff00u);
    EXPECT_EQ(renderGlobals.cookieColour, 0xabcdefu);
}

TEST_F(RenderStateTest, ViewportAndClip) {
    struct Case {
        int32_t in[4];
        int32_t want[4];
    };
    // The second rectangle lies wholly to the right of the target and comes back as all zeros, not
    // as an empty strip at the edge. The third fits and is kept as given.
    const Case viewports[] = {
        {{-10, -10, 5000, 5000}, {0, 0, W, H}},
        {{70, 0, 80, 10}, {0, 0, 0, 0}},
        {{10, 5, 20, 6}, {10, 5, 20, 6}},
    };
    for (const Case& c : viewports) {
        call(builtinRendSetViewport, {intValue(c.in[0]), intValue(c.in[1]), intValue(c.in[2]), intValue(c.in[3])});
        Rect v = viewportGet();
        EXPECT_EQ((std::vector<int32_t>{v.x0, v.y0, v.x1, v.y1}),
                  (std::vector<int32_t>(c.want, c.want + 4)));
    }
    // The last case left x1 at 20, so reading W shows that a call with three arguments puts the
    // right edge back on the target's.
    call(builtinRendSetViewport, {intValue(1), intValue(2), intValue(3)});
    EXPECT_EQ(viewportGet().x1, W);

    // Clip writes through the arguments' cells: a point to the exclusive bound.
    Value x = intValue(1000), y = intsValue({-5, 9});
    // A plain integer and an array can be mixed: each array element is clipped on its own, so -5
    // becomes 0 while 9 is already in range and stays.
    call(builtinRendClip, {x, y});
    EXPECT_EQ(*valueIntegerCell(x), W);
    EXPECT_EQ(valueTypedCell<int32_t>(y)->data[0], 0);
    EXPECT_EQ(valueTypedCell<int32_t>(y)->data[1], 9);
    Value r[4] = {intValue(100), intValue(100), intValue(200), intValue(200)};
    call(builtinRendClip, {r[0], r[1], r[2], r[3]});
    for (Value v : r) EXPECT_EQ(*valueIntegerCell(v), 0);
    // A float argument makes the call do nothing.
    Value a = intValue(1000);
    // The first argument is out of range and would become W if it were handled alone; its staying
    // 1000 shows that nothing is written before the types of both are accepted.
    call(builtinRendClip, {a, floatValue(3.0f)});
    EXPECT_EQ(*valueIntegerCell(a), 1000);
}

TEST_F(RenderStateTest, ColourPaletteAndShapeKeywords) {
    call(builtinRendSetColor, {atomValue("palettemask"), intValue(0xff)});
    // The stored offset is masked, 0x123 & 0xff = 0x23, while the current colour takes the whole
    // value. The cookie keyword below leaves the current colour alone.
    call(builtinRendSetColor, {atomValue("paletteoffset"), intValue(0x123)});
    EXPECT_EQ(renderGlobals.paletteOffset, 0x23);
    EXPECT_EQ(renderGetColor(), 0x123u);
    call(builtinRendSetColor, {atomValue("cookie"), intValue(0x77)});
    EXPECT_EQ(renderGetColor(), 0x123u);
    EXPECT_EQ(renderGlobals.cookieColour, 0x77u);
    // The top byte also sets pass 0's alpha: 0x80 is 128.
    call(builtinRendSetColor, {intValue(int32_t(0x80ff0000))});
    EXPECT_EQ(passLookup(0)->alpha, 128.0f);

    call(builtinRendSetShape, {atomValue("linewidth"), intValue(-3)});
    EXPECT_EQ(renderState.lineWidth, 0);
    // Culling takes integers only, so the float leaves it at 0. Smoothing does accept a float, and
    // its scale of 65536 is 1 << 16.
    call(builtinRendSetShape, {atomValue("culling"), floatValue(1.5f)});
    EXPECT_EQ(renderState.culling, 0.0f);
    call(builtinRendSetShape, {atomValue("culling"), intValue(-1)});
    EXPECT_EQ(renderState.culling, -1.0f);
    call(builtinRendSetShape, {atomValue("smoothing"), floatValue(2.0f)});
    EXPECT_EQ(renderState.subPixelScale, 65536);
    call(builtinRendSetShape, {});
    EXPECT_EQ(renderState.subPixelScale, 1);
    EXPECT_EQ(renderState.culling, -1.0f);  // not touched by the shape reset
}

// Palette lookups stay inside the palette texture whatever the offset.
TEST_F(RenderStateTest, PaletteLookupsStayInsideThePalette) {
    // One row of four texels holding 100 to 103, so the valid indices are 0 to 3.
    Texture* palette = textureCreate(1, 4, atomIntern("pal"), nullptr);
    for (uint32_t i = 0; i < 4; i++) palette->bitmap.pixels[i] = 100 + i;
    paletteSet(palette);
    uint32_t c = 0;
    EXPECT_TRUE(paletteLookup(3, &c));
    EXPECT_EQ(c, 103u);
    EXPECT_FALSE(paletteLookup(4, &c));
    // The offset is added to the index before the bounds check: 1 + 2 = 3 reads 103, and 2 + 2 = 4
    // is refused although index 2 alone would be valid.
    renderSetKeyedColor(2, atomIntern("paletteoffset"));
    EXPECT_TRUE(paletteLookup(1, &c));
    EXPECT_EQ(c, 103u);
    EXPECT_FALSE(paletteLookup(2, &c));
    // Even index 0 now lands far past the four entries. The palette pointer is checked afterwards
    // to show that the bound refused the lookup, not a lost palette.
    renderSetKeyedColor(0x7fffffff, atomIntern("paletteoffset"));
    EXPECT_FALSE(paletteLookup(0, &c));
    EXPECT_NE(renderGlobals.palettePointer, nullptr);
}

// Negative counts become 0; the rest are kept, also across a change of
// target, and the row step is held at the height of the target drawn on.
TEST_F(RenderStateTest, SkipRowsAreKeptAsGiven) {
    Texture* small = textureCreate(4, 8, atomIntern("four rows"), nullptr);
    // Each row holds the count given, the count kept and the resulting row step. The step is the
    // count plus one, held at H: H - 1 gives H, and INT32_MAX gives H too instead of overflowing.
    const int32_t cases[][3] = {{-1, 0, 1},          {-100, 0, 1},       {2, 2, 3},
                                {H - 1, H - 1, H},   {H, H, H},          {INT32_MAX, INT32_MAX, H}};
    for (const auto& c : cases) {
        // The count is set while a target of four rows is current and read back on the screen, so
        // a limit taken from the target at the time of setting would fail here.
        renderSetTarget(small);
        skipSet(c[0]);
        renderSetTarget(nullptr);
        EXPECT_EQ(renderState.skipRows, c[1]) << c[0];
        EXPECT_EQ(skipRowStep(), c[2]) << c[0];
    }
}

TEST_F(RenderStateTest, ScratchArenaGrowsAfterAnOverflow) {
    // Starts from a new arena, so that the first request does not fit and gets memory outside it.
    scratchDestroy();
    scratchCreate();
    ScratchArena& a = renderGlobals.scratch;
    void* big = scratchAlloc(40);
    EXPECT_FALSE(big >= a.base && big < a.base + a.capacity);
    scratchFree(big, 40);
    // Once the overflowing block is freed, the arena has room for it and 1024 bytes more: 40 +
    // 1024 = 1064. The same request then fits at the base.
    EXPECT_EQ(a.capacity, 1064);
    void* again = scratchAlloc(40);
    EXPECT_EQ(again, a.base);
    void* small = scratchAlloc(1);
    EXPECT_EQ(static_cast<char*>(small), a.base + 40);
    // Sizes are rounded up to multiples of 8, so the one-byte block takes 8: 40 + 8 = 48. Blocks
    // are given back in reverse order with the sizes they were requested with, which brings used
    // back to 0.
    EXPECT_EQ(a.used, 48);
    scratchFree(small, 1);
    scratchFree(again, 40);
    EXPECT_EQ(a.used, 0);
}

TEST_F(RenderStateTest, TargetsAndMayDraw) {
    Texture* target = textureCreate(10, 20, atomIntern("target"), nullptr);
    Texture* depth = textureCreate(10, 20, atomIntern("depth"), nullptr);
    EXPECT_EQ(renderSetTarget(target), nullptr);
    Rect v = viewportGet();
    // textureCreate takes the height first: 10 rows of 20 pixels give x1 = 20 and y1 = 10.
    // Choosing a target also sets the viewport to its full size.
    EXPECT_EQ(v.x1, 20);
    EXPECT_EQ(v.y1, 10);
    brushSetTest(atomIntern("less"));
    brushPrepare(brushCurrent());
    // The brush tests, but there is no test target yet. Setting one below updates mayDraw without
    // preparing the brush again.
    EXPECT_EQ(renderState.mayDraw, 0);
    renderSetTestTarget(depth);
    EXPECT_EQ(renderState.mayDraw, 1);
    renderSetTarget(nullptr);  // the screen is larger than the test target
    EXPECT_EQ(renderState.mayDraw, 0);
    renderSetTarget(target);
    EXPECT_EQ(renderGetTarget(), target);
    // New pixels for the target's bitmap: the old view does not stay in use.
    bitmapAlloc(&target->bitmap, 30, 30);
    // The texture itself still exists, but it has to be chosen again before its new size reaches
    // the viewport.
    EXPECT_EQ(renderGetTarget(), nullptr);
    renderSetTarget(target);
    EXPECT_EQ(viewportGet().x1, 30);
    // Dropping the pixels of the target or test target falls back.
    textureDropPixels(target);
    EXPECT_EQ(renderGetTarget(), nullptr);
    EXPECT_EQ(renderState.spanContext.currentTarget.pixels, screen.data());
    // Freeing the test texture clears both the test target and the pixel pointer the spans would
    // read through.
    textureFree(depth);
    EXPECT_EQ(renderGetTestTarget(), nullptr);
    EXPECT_EQ(renderState.spanContext.testTarget.pixels, nullptr);
}

TEST_F(RenderStateTest, InitFreesTexturesAndResets) {
    Texture* t = textureCreate(2, 2, atomIntern("gone"), nullptr);
    // The handle is copied out first because init frees the texture, after which t must not be
    // dereferenced. Lookups by handle and by name must both come back empty.
    uint32_t handle = t->handle;
    renderSetTarget(t);
    originSet(3, 3);
    call(builtinRendInit, {});
    EXPECT_EQ(textureFromHandle(handle), nullptr);
    EXPECT_EQ(textureFindByName(atomIntern("gone")), nullptr);
    EXPECT_EQ(renderGetTarget(), nullptr);
    EXPECT_EQ(renderState.originX, 0);
}

}  // namespace
