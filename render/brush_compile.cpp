/*
 * Compiles a brush's node tree into a tree of pixel operations and runs that tree for one
 * horizontal run of pixels at a time. brushPrepareChanged has to come before drawing: it
 * recompiles a dirty brush, resolves its textures and publishes the mode bits, after which
 * brushRunSpan starts at the chain's root. A wrapping operation finds its children through the
 * source's currentOp, which opRun sets around each call. Operations pass rows to one another by
 * redirecting fields of the shared span context and the source, and put them back before
 * returning.
 */
#include "render/brush_compile.h"

#include <cstring>

#include "core/memory.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"

// ---- operations ----

static PixelOp* opNew(SpanFunction span, SpanSource* source) {
    // A null span is stored as spanNoop, so running an operation needs no null check.
    auto* op = static_cast<PixelOp*>(memAlloc(int32_t(sizeof(PixelOp)), memFlagZeroFill, 4));
    *op = PixelOp{span ? span : spanNoop, source, nullptr, nullptr};
    return op;
}

// A wrapper around X takes X's source over, so every source has one owner.
static PixelOp* opWrap(SpanFunction span, PixelOp* a, PixelOp* b, PixelOp* sourceOwner) {
    // The inner operation is left without a source and gets the wrapper's at run time. Were both
    // to keep it, pixelOpFree would free it twice.
    PixelOp* op = opNew(span, sourceOwner->source);
    sourceOwner->source = nullptr;
    op->childA = a;
    op->childB = b;
    return op;
}

// Child B keeps its own source here, while a composite's blend has none and shares that of the
// rendering child.
static PixelOp* opSequence(PixelOp* a, PixelOp* b) { return opWrap(spanSequence, a, b, a); }
static PixelOp* opComposite(PixelOp* blend, PixelOp* render) { return opWrap(spanComposite, blend, render, render); }
static PixelOp* opTile(PixelOp* piece) { return opWrap(spanTile, piece, nullptr, piece); }

// Recurses into child A and loops along child B, the side on which sibling runs grow, so a long
// run costs no stack.
void pixelOpFree(PixelOp* op) {
    while (op) {
        spanSourceFree(op->source);
        pixelOpFree(op->childA);
        PixelOp* next = op->childB;
        memFree(op);
        op = next;
    }
}

// Empties the operation but leaves its own block allocated, unlike pixelOpFree.
void pixelOpChainFree(PixelOp* op) {
    if (!op) return;
    spanSourceFree(op->source);
    pixelOpFree(op->childA);
    pixelOpFree(op->childB);
    op->source = nullptr;
    op->childA = nullptr;
    op->childB = nullptr;
}

// ---- table entries ----

// Compilation takes every span through spanPick, once per compiled brush.
static SpanFunction blendEntry(const SpanBlendTable& table, const SpanBlendTable& masked, bool m, int32_t blend) {
    // Out of range gives spanNoop, not null, so a null result is left to mean a gap in the table,
    // which pixelOpFused reports to its caller.
    if (blend < 0 || blend >= kBlendCount) return spanNoop;
    return spanPick(m ? masked : table, blend);
}

// Renders the source as a plain copy, with blend index 1 in every table; any other blend is then
// the work of a composite around it.
static PixelOp* pixelOpSource(int32_t renderer, int32_t sampler, bool m, int32_t mapper) {
    switch (renderer) {
    case 4: {
        // Mapper 0 (none) and 1 ("wrap") qualify, but any sampler rules the wrapping spans out.
        bool wrap = sampler == 0 && mapper <= 1;
        SpanFunction f = wrap ? blendEntry(spanTableTextureWrap, spanTableTextureWrapMasked, m, 1)
                              : blendEntry(spanTableTexture, spanTableTextureMasked, m, 1);
        return opNew(f, spanSourceTexture(sampler, mapper));
    }
    case 0:
        return opNew(blendEntry(spanTableScanline, spanTableScanlineMasked, m, 1), spanSourceBlit());
    case 2:
        return opNew(blendEntry(spanTableRamp, spanTableRampMasked, m, 1), spanSourceRamp());
    case 3:
        // The tile wrapper cuts the run into pieces that fit the pattern frame, so the inner span
        // can read its pixels straight on.
        return opTile(opNew(blendEntry(spanTableScanline, spanTableScanlineMasked, m, 1), spanSourcePattern()));
    default:
        return opNew(blendEntry(spanTableFlat, spanTableFlatMasked, m, 1), spanSourceFlat());
    }
}

// The fused operation of a childless node; null when its table has no entry.
static PixelOp* pixelOpFused(int32_t renderer, int32_t blend, bool m, int32_t mapper, int32_t sampler) {
    if (blend == 1) return pixelOpSource(renderer, sampler, m, mapper);
    SpanFunction f;
    switch (renderer) {
    case 0:
        // The entry is looked up before the source is made, so a missing one returns null with
        // nothing allocated.
        f = blendEntry(spanTableScanline, spanTableScanlineMasked, m, blend);
        return f ? opNew(f, spanSourceBlit()) : nullptr;
    case 2:
        f = blendEntry(spanTableRamp, spanTableRampMasked, m, blend);
        return f ? opNew(f, spanSourceRamp()) : nullptr;
    case 3:
        f = blendEntry(spanTableScanline, spanTableScanlineMasked, m, blend);
        return f ? opTile(opNew(f, spanSourcePattern())) : nullptr;
    case 4:
        f = blendEntry(spanTableTexture, spanTableTextureMasked, m, blend);
        return f ? opNew(f, spanSourceTexture(sampler, mapper)) : nullptr;
    default:
        f = blendEntry(spanTableFlat, spanTableFlatMasked, m, blend);
        return f ? opNew(f, spanSourceFlat()) : nullptr;
    }
}

// Takes its entry from the scanline tables because it blends a finished row of pixels. It gets no
// source of its own; the surrounding composite supplies one.
static PixelOp* pixelOpBlend(int32_t blend, bool m) {
    SpanFunction f = blendEntry(spanTableScanline, spanTableScanlineMasked, m, blend);
    return opNew(f ? f : spanNoop, nullptr);
}

// ---- compilation ----

// One node without its siblings.
static PixelOp* brushNodeCompileOne(BrushNode* node, bool m) {
    spanSourceCompilingNode = node;
    PixelOp* r = node->firstChild ? nullptr : pixelOpFused(node->renderer, node->blend, m, node->mapper, node->sampler);
    PixelOp* q = nullptr;
    // A childless node with a fused entry is a single operation. Without an entry it becomes
    // composite(blend, source), and with children composite(blend, sequence(source, children)), so
    // that the blend applies to the finished group.
    if (node->firstChild || !r) {
        r = pixelOpBlend(node->blend, m);
        q = pixelOpSource(node->renderer, node->sampler, m, node->mapper);
    }
    if (node->firstChild) {
        PixelOp* c = brushNodeCompile(node->firstChild, m);
        // Compiling the children moved this global on to them.
        spanSourceCompilingNode = node;
        q = opSequence(q, c);
    }
    return q ? opComposite(r, q) : r;
}

// Siblings draw one after another: a right-leaning run of sequences built
// in a loop, so a long sibling chain costs no stack.
PixelOp* brushNodeCompile(BrushNode* node, bool masked) {
    PixelOp* head = nullptr;
    PixelOp** slot = &head;
    for (BrushNode* n = node; n; n = n->nextSibling) {
        PixelOp* r = brushNodeCompileOne(n, masked);
        if (n->nextSibling) {
            // Child B stays open until the next round fills it through slot. Three siblings give
            // sequence(r1, sequence(r2, r3)).
            PixelOp* seq = opSequence(r, nullptr);
            *slot = seq;
            slot = &seq->childB;
        } else {
            *slot = r;
        }
    }
    return head;
}

static SpanFunction testEntry(const SpanTestTable& table, int32_t test) {
    SpanFunction f = test >= 0 && test < kTestCount ? spanPick(table, test) : nullptr;
    return f ? f : spanNoop;
}

// Puts the depth step in front of the colour chain. It starts as a plain depth write, and a
// comparison then replaces its span while the source stays.
static PixelOp* pixelOpTestChain(int32_t test, int32_t testRenderer, bool testWrite, PixelOp* colour) {
    PixelOp* t;
    if (testRenderer == 1) t = opNew(depthWriteTexture, spanSourceTestTexture());
    else if (testRenderer == 2) t = opNew(depthWriteInterp, spanSourceDepthInterp());
    else t = opNew(depthWriteFlat, spanSourceDepthFlat());
    // Without a comparison this function is reached because test writing is on, so the
    // unconditional write is kept.
    if (test == 0) return opSequence(t, colour);
    if (testRenderer == 1) {
        if (testWrite) {
            t->span = testEntry(testTableRow, test);
            // Here the write cannot be part of the comparison's span: the wrapper compares first,
            // draws the colours, and then stores the depths.
            return opWrap(spanTestTextureWrite, t, colour, t);
        }
        t->span = testEntry(testTableTexture, test);
    } else if (testRenderer == 2) {
        t->span = testEntry(testWrite ? testTableInterpWrite : testTableInterp, test);
    } else {
        t->span = testEntry(testWrite ? testTableFlatWrite : testTableFlat, test);
    }
    return opSequence(t, colour);
}

PixelOp* brushCompile(Brush* brush) {
    BrushNode* root = &brush->root;
    spanSourceCompilingNode = root;
    bool comparing = brush->test != 0;
    bool testChain = comparing || brush->testWrite;
    // Blend 0 on the root turns the colours of the whole tree off, just as the write switch does.
    bool colourChain = root->blend != 0 && brush->colourWrite;
    brush->modeBits = uint8_t((colourChain ? modeColour : 0) | (testChain ? modeTest : 0));
    // Nothing to write: clipped and stepped like a blit, drawing nothing.
    if (!colourChain && !testChain) return opNew(spanNoop, spanSourceBlit());
    if (comparing) brush->modeBits |= modeCompare;
    // Masked colour spans go with modeCompare, the bit that makes brushRunSpan provide the test
    // bytes. The two must stay in step.
    PixelOp* colour = colourChain ? brushNodeCompile(root, comparing) : opNew(spanNoop, spanSourceBlit());
    spanSourceCompilingNode = root;
    PixelOp* chain = testChain ? pixelOpTestChain(brush->test, brush->testRenderer, brush->testWrite, colour) : colour;
    spanSourceCompilingNode = nullptr;
    return chain;
}

void brushCompileIfDirty(Brush* brush) {
    // A brush without a chain is compiled even if it is not marked dirty.
    if (!brush->dirty && brush->chain) return;
    // The new chain brings new sources, whose textures have not been resolved yet.
    brush->changed = 1;
    brush->dirty = 0;
    pixelOpFree(brush->chain);
    brush->chain = brushCompile(brush);
    ChainSources sources = pixelOpCollectSources(brush->chain);
    brush->activeSources = sources.active;
    brush->sourceFlags = sources.flags;
    brush->sourcesSetUp = sources.setUp;
}

void brushPrepareChanged(Brush* brush) {
    // Comes first because compiling sets changed, which is tested below.
    brushCompileIfDirty(brush);
    // A texture freed or a pass texture changed since: the bitmaps resolve again.
    if (brush->textureEpoch != textureEpoch) brush->changed = 1;
    if (!brush->changed) return;
    brush->changed = 0;
    brush->textureEpoch = textureEpoch;
    sourcesResolveTextures(brush->activeSources);
    renderState.spanContext.modeBits = brush->modeBits;
    renderUpdateMayDraw();
}

// ---- running spans ----

static void opRun(PixelOp* op, SpanContext* context, SpanSource* source, int32_t n) {
    if (!source) {
        op->span(context, source, n);
        return;
    }
    // One source can serve several nested operations, so the outer one is put back for whatever
    // its span still does after this call.
    PixelOp* saved = source->currentOp;
    source->currentOp = op;
    op->span(context, source, n);
    source->currentOp = saved;
}

void brushRunSpan(Brush* brush, int32_t n) {
    SpanContext* context = &renderState.spanContext;
    PixelOp* root = brush->chain;
    if (!root || n < 1) return;
    uint8_t* bytes = nullptr;
    if (context->modeBits & modeCompare) {
        bytes = static_cast<uint8_t*>(scratchAlloc(n));
        // Every pixel starts at 1, so the masked spans see a defined value even where the test
        // step writes nothing.
        memset(bytes, 1, size_t(n));
        context->testBytes = bytes;
    }
    opRun(root, context, root->source, n);
    if (bytes) {
        scratchFree(bytes, n);
        context->testBytes = nullptr;
    }
}

// Child B of a sequence is often a sequence again (sibling nodes): the loop
// walks that run instead of recursing along it.
void spanSequence(SpanContext* context, SpanSource* source, int32_t n) {
    PixelOp* op = source->currentOp;
    SpanSource* s = source;
    for (;;) {
        // Child A gave its source to the sequence, so it is handed that one; child B runs with its
        // own.
        opRun(op->childA, context, s, n);
        PixelOp* b = op->childB;
        if (!b) return;
        SpanSource* t = b->source;
        if (b->span != spanSequence || !t) {
            opRun(b, context, t, n);
            return;
        }
        op = b;
        s = t;
    }
}

// Child B renders the node's source (and its children) into a temporary
// row; child A blends that row onto the destination.
void spanComposite(SpanContext* context, SpanSource* source, int32_t n) {
    PixelOp* op = source->currentOp;
    uint32_t* row = scratchAllocInts(n);
    uint32_t* destination = context->destination;
    // The children draw into the scratch row as if it were the target. The same source then offers
    // that row as its pixels to the blend, so both fields have to be swapped and restored.
    context->destination = row;
    opRun(op->childB, context, source, n);
    context->destination = destination;
    uint32_t* pixels = source->pixels;
    source->pixels = row;
    opRun(op->childA, context, source, n);
    source->pixels = pixels;
    scratchFreeInts(row, n);
}

static int32_t positiveMod(int64_t a, int32_t m) {
    // The remainder takes the sign of a, so -3 with m = 8 gives -3 and is lifted to 5. m must be
    // positive, which spanTile checks before calling.
    int64_t r = a % m;
    return int32_t(r < 0 ? r + m : r);
}

// Pieces of the pattern frame's row: from column (x - offset x) mod width to
// its end, then whole periods; every read stays inside the frame.
void spanTile(SpanContext* context, SpanSource* source, int32_t n) {
    PixelOp* op = source->currentOp;
    int32_t width = source->frameWidth;
    if (width <= 0 || !source->pixels) return;
    uint32_t* row = source->pixels;
    uint32_t* destination = context->destination;
    uint8_t* bytes = context->testBytes;
    uint32_t* testRow = context->testRow;
    bool test = (context->modeBits & modeTest) != 0;
    // Width 8, x = 13 and offset 2 give column 3; a run of 20 is then cut into pieces of 5, 8 and
    // 7. The subtraction is done in 64 bits so that it cannot overflow.
    int32_t column = positiveMod(int64_t(context->x) - source->offsetX, width);
    for (int32_t done = 0; done < n;) {
        int32_t piece = width - column < n - done ? width - column : n - done;
        source->pixels = row + column;
        opRun(op->childA, context, source, piece);
        context->destination += piece;
        // The test bytes and the test row move along with the destination, so each piece meets the
        // entries of its own pixels.
        if (bytes) context->testBytes += piece;
        if (test) context->testRow += piece;
        done += piece;
        column = 0;
    }
    source->pixels = row;
    context->destination = destination;
    context->testBytes = bytes;
    context->testRow = testRow;
}

// Test renderer "fill" with a comparison and test write: the incoming depths
// go to a scratch row, are compared from there, the colour chain draws, and
// the passing depths are copied into the test target.
void spanTestTextureWrite(SpanContext* context, SpanSource* source, int32_t n) {
    PixelOp* op = source->currentOp;
    uint32_t* scratch = scratchAllocInts(n);
    uint32_t* scratchRow = context->scratchRow;
    uint32_t* testRow = context->testRow;
    uint32_t* pixels = source->pixels;
    context->scratchRow = scratch;
    // Redirects the depth write into the scratch row, leaving the stored depths intact for the
    // comparison.
    context->testRow = scratch;
    depthWriteTexture(context, source, n);
    context->testRow = testRow;
    source->pixels = scratch;
    opRun(op->childA, context, source, n);
    // The source gets its own pixels back while the colour chain runs, and the scratch row is put
    // in again for the final copy.
    source->pixels = pixels;
    if (PixelOp* colour = op->childB) opRun(colour, context, colour->source, n);
    uint32_t* destination = context->destination;
    context->destination = testRow;
    source->pixels = scratch;
    // Index 1 is the copy blend. Being masked, it goes by the test bytes and leaves the stored
    // depth where the comparison failed.
    spanTableScanlineMasked[1](context, source, n);
    source->pixels = pixels;
    context->destination = destination;
    context->scratchRow = scratchRow;
    scratchFreeInts(scratch, n);
}
