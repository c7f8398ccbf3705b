#include "render_test_support.h"

using namespace renderTest;

namespace {

class BrushCompileTest : public RenderFixture {
protected:
    PixelOp* compiled() {
        Brush* b = brushCurrent();
        brushPrepare(b);
        return b->chain;
    }
    static int32_t activeCount(const Brush* b) {
        int32_t n = 0;
        for (const SpanSource* s = b->activeSources; s; s = s->nextActive) n++;
        return n;
    }
};

TEST_F(BrushCompileTest, ChainShapes) {
    // A new brush: the scanline copy of a blit source.
    PixelOp* op = compiled();
    EXPECT_EQ(op->span, spanPick(spanTableScanline, 1));
    EXPECT_EQ(op->source->kind, sourceBlit);
    EXPECT_EQ(op->childA, nullptr);
    EXPECT_EQ(brushCurrent()->modeBits, modeColour);

    // "alpha" over "fill" without children: one fused operation.
    brushSetRenderer(atomIntern("fill"));
    brushSetBlending(atomIntern("alpha"));
    op = compiled();
    EXPECT_EQ(op->span, spanPick(spanTableFlat, 5));
    EXPECT_EQ(op->source->kind, sourceFlat);

    // The same with a child: composite(scanline alpha, sequence(flat copy, child)).
    brushNest(0);
    op = compiled();
    ASSERT_EQ(op->span, &spanComposite);
    EXPECT_EQ(op->childA->span, spanPick(spanTableScanline, 5));
    EXPECT_EQ(op->childA->source, nullptr);
    ASSERT_EQ(op->childB->span, &spanSequence);
    EXPECT_EQ(op->source->kind, sourceFlat);  // taken over through the sequence
    EXPECT_EQ(op->childB->source, nullptr);
    EXPECT_EQ(op->childB->childA->span, spanPick(spanTableFlat, 1));
    EXPECT_EQ(op->childB->childB->source->kind, sourceBlit);
    brushBack();
    brushClear(brushCurrent());

    // "mask" over "texture" has no fused entry: the texture copy composited.
    brushSetRenderer(atomIntern("texture"));
    brushSetBlending(atomIntern("mask"));
    op = compiled();
    ASSERT_EQ(op->span, &spanComposite);
    EXPECT_EQ(op->childA->span, spanPick(spanTableScanline, 6));
    EXPECT_EQ(op->childB->span, spanPick(spanTableTextureWrap, 1));
    EXPECT_EQ(op->source->kind, sourceTexture);
    brushSetSampler(atomIntern("lin"));
    EXPECT_EQ(compiled()->childB->span, spanPick(spanTableTexture, 1));

    // A pattern is tiled.
    brushClear(brushCurrent());
    brushSetRenderer(atomIntern("pattern"));
    op = compiled();
    ASSERT_EQ(op->span, &spanTile);
    EXPECT_EQ(op->source->kind, sourcePattern);
    EXPECT_EQ(op->childA->span, spanPick(spanTableScanline, 1));

    // Two siblings: a sequence.
    brushClear(brushCurrent());
    brushAppend(0);
    EXPECT_EQ(compiled()->span, &spanSequence);
}

TEST_F(BrushCompileTest, TestChains) {
    Brush* b = brushCurrent();
    // "less" with the flat depth and test write: the flat compare-and-write first.
    brushSetTest(atomIntern("less"));
    brushSetWrite(1, atomIntern("test"));
    PixelOp* op = compiled();
    ASSERT_EQ(op->span, &spanSequence);
    EXPECT_EQ(op->childA->span, spanPick(testTableFlatWrite, 1));
    EXPECT_EQ(op->source->kind, sourceDepthFlat);
    EXPECT_EQ(op->childB->span, spanPick(spanTableScanlineMasked, 1));
    EXPECT_EQ(b->modeBits, modeColour | modeTest | modeCompare);
    brushSetWrite(0, 0);
    compiled();
    EXPECT_EQ(b->modeBits, modeTest | modeCompare);

    // Test write without a test: the depth write, then the colour unmasked.
    brushSetWrite(1, 0);
    brushSetTest(0);
    brushSetTestRenderer(atomIntern("ramp"));
    op = compiled();
    EXPECT_EQ(op->childA->span, &depthWriteInterp);
    EXPECT_EQ(op->childB->span, spanPick(spanTableScanline, 1));
    EXPECT_EQ(b->modeBits, modeColour | modeTest);

    // A test texture compared and written: the test-write composite.
    brushSetTest(atomIntern("equal"));
    brushSetTestRenderer(atomIntern("fill"));
    op = compiled();
    ASSERT_EQ(op->span, &spanTestTextureWrite);
    EXPECT_EQ(op->childA->span, spanPick(testTableRow, 3));
    EXPECT_EQ(op->source->kind, sourceTestTexture);
    brushSetWrite(0, atomIntern("test"));
    op = compiled();
    EXPECT_EQ(op->childA->span, spanPick(testTableTexture, 3));

    // Nothing written at all: one operation that draws nothing.
    brushSetTest(0);
    brushSetWrite(0, 0);
    op = compiled();
    EXPECT_EQ(op->span, &spanNoop);
    EXPECT_EQ(op->source->kind, sourceBlit);
    EXPECT_EQ(b->modeBits, 0);
}

// Sources that step per row are on the active list: a nested texture child
// under a "fill" root, blits, patterns, ramps.
TEST_F(BrushCompileTest, ActiveSources) {
    Brush* b = brushCurrent();
    brushSetRenderer(atomIntern("fill"));
    compiled();
    EXPECT_EQ(activeCount(b), 0);
    brushNest(0);
    brushSetRenderer(atomIntern("texture"));
    compiled();
    ASSERT_EQ(activeCount(b), 1);
    EXPECT_EQ(b->activeSources->kind, sourceTexture);
    brushAppend(0);
    brushAppend(0);
    brushSetRenderer(atomIntern("ramp"));
    compiled();
    EXPECT_EQ(activeCount(b), 3);
}

// The real blend spans through a compiled chain: "add" of a flat colour and
// "alpha" of a texture, as the per-channel formulas give them.
TEST_F(BrushCompileTest, RealBlendSpansThroughAChain) {
    spanOverridesClear();
    screenOn(W, H, 0x80804080);
    brushSetRenderer(atomIntern("fill"));
    brushSetBlending(atomIntern("add"));
    renderSetColor(0x80ff8040);
    brushDrawRect(0, 0, W, H, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0xffffc0c0u);
    EXPECT_EQ(px(W - 1, H - 1), 0xffffc0c0u);

    screenOn(W, H, 0xff0000ff);
    Texture* t = textureCreate(2, 2, atomIntern("half"), nullptr);
    for (int32_t i = 0; i < 4; i++) t->bitmap.pixels[i] = 0x80ff0000;
    brushClear(brushCurrent());
    brushSetBlending(atomIntern("alpha"));
    brushSetTexture(t);
    passSetOffset(0, 3, 3);
    brushDrawRect(0, 0, W, H, 0, 1, 2);
    EXPECT_EQ(px(3, 3), 0xffff007fu);
    EXPECT_EQ(px(4, 4), 0xffff007fu);
    EXPECT_EQ(px(5, 5), 0xff0000ffu);
}

}  // namespace

namespace {

// Every operation, source and node made for a chain goes with its brush.
void buildAndFreeBrushes() {
    Brush* b = brushCreate();
    brushSelect(b);
    brushSetRenderer(atomIntern("texture"));
    brushSetBlending(atomIntern("xor"));
    brushNest(1);
    brushSetRenderer(atomIntern("pattern"));
    brushAppend(2);
    brushSetRenderer(atomIntern("ramp"));
    brushSetTest(atomIntern("less"));
    brushSetTestRenderer(atomIntern("fill"));
    brushSetWrite(1, atomIntern("test"));
    brushPrepare(b);
    Brush* clone = brushClone(b);
    brushSelect(clone);
    brushPrepare(clone);
    brushSetBlending(atomIntern("add"));
    brushPrepare(clone);  // the old chain goes
    brushFree(clone);
    brushSelect(b);
    brushClear(b);
    brushPrepare(b);
    brushFree(b);
    brushPrepare(brushCurrent());
    brushClear(brushCurrent());
}

// The object table may grow on the first round.
TEST_F(BrushCompileTest, ChainsAndTreesLeaveNoBlocks) {
    buildAndFreeBrushes();
    int32_t before = memLiveBlockCount();
    buildAndFreeBrushes();
    EXPECT_EQ(memLiveBlockCount(), before);
}

}  // namespace
