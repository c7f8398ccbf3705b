#include "render/rect_draw.h"

#include "core/int_math.h"
#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/pass.h"
#include "render/render_state.h"
#include "render/spans_blend.h"
#include "render/texture.h"

static Rect placed(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const RenderState& s = renderState;
    return Rect{intSum(x0, s.originX), intSum(y0, s.originY), intSum(x1, s.originX), intSum(y1, s.originY)};
}

void rectFill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    Rect r;
    rectIntersect(r, placed(x0, y0, x1, y1), renderState.viewport);
    SpanContext* context = &renderState.spanContext;
    if (r.x0 >= r.x1 || r.y0 >= r.y1 || !context->currentTarget.pixels) return;
    int32_t blend = brushCurrent()->root.blend;
    SpanFunction span = blend >= 0 && blend < kBlendCount ? spanPick(spanTableFlat, blend) : nullptr;
    if (!span) return;
    SpanSource flat{};
    flat.kind = sourceFlat;
    flat.flatValue = colour;
    int32_t rowStep = skipRowStep();
    ptrdiff_t stride = context->currentTarget.pitch * rowStep;
    int32_t n = r.x1 - r.x0;
    int64_t rows = (int64_t(r.y1) - r.y0 + rowStep - 1) / rowStep;
    uint32_t* saved = context->destination;
    uint32_t* row = targetViewAt(context->currentTarget, r.x0, r.y0);
    // Rows that follow one another in memory are one span: a flat span's
    // pixels do not depend on where a row starts.
    if (rows > 1 && stride == ptrdiff_t(4) * n && rows * n <= INT32_MAX) {
        context->destination = row;
        span(context, &flat, int32_t(rows * n));
        context->destination = saved;
        return;
    }
    for (int32_t y = r.y0; y < r.y1; y += rowStep) {
        context->destination = row;
        span(context, &flat, n);
        row = pixelStep(row, stride);
    }
    context->destination = saved;
}

void sectionStart(Brush* brush, int32_t x, int32_t y, int32_t xStep, int32_t referenceX, int32_t referenceY,
                  const TexturePlacement* sprite) {
    SpanContext* context = &renderState.spanContext;
    spanContextBeginRow(context, x, y);
    RowStart start{x, y, float(intSub(x, referenceX)), float(intSub(y, referenceY)), xStep, 1, sprite};
    for (SpanSource* s = brush->activeSources; s; s = s->nextActive) spanSourceBeginSection(s, start);
    spanContextSetXStep(context, xStep);
}

// A chain of one leaf that only draws colour, whose one stepped source (if
// any) is a plain bounds row: each row is the leaf's span and two pointer
// steps, so the rows run without the general per-row walk.
static bool leafOverRows(const Brush* brush, const SpanContext* context) {
    const PixelOp* root = brush->chain;
    if (root->childA || root->childB || context->modeBits != modeColour) return false;
    const SpanSource* rows = brush->activeSources;
    if (!rows) return true;
    constexpr uint32_t kinds = sourceBoundsFlag | sourcePatternFlag | sourceInterpolatedFlag;
    return rows == root->source && !rows->nextActive && (rows->flags & kinds) == sourceBoundsFlag;
}

// The state after rows rows: the row source, the span start and the target
// pointer stepped as one row at a time steps them.
static void advanceRows(SpanContext* context, SpanSource* source, bool stepsRows, int64_t rows) {
    if (stepsRows) source->pixels = pixelStep(source->pixels, rows * source->rowAdvance);
    context->y += int32_t(rows) * context->yStep;
    context->x += int32_t(rows) * context->xStep;
    context->destination = pixelStep(context->destination, rows * context->destinationRowAdvance);
}

static void runLeafRows(const Brush* brush, SpanContext* context, int32_t y0, int32_t y1, int32_t n) {
    PixelOp* root = brush->chain;
    SpanSource* source = root->source;
    PixelOp* saved = source ? source->currentOp : nullptr;
    if (source) source->currentOp = root;
    bool stepsRows = brush->activeSources != nullptr;
    SpanFunction span = root->span;
    int64_t rows = (int64_t(y1) - y0 + context->yStep - 1) / context->yStep;
    ptrdiff_t rowBytes = ptrdiff_t(4) * n;
    // Rows that follow one another in memory, in the source as in the target,
    // are one span: its pixels go in the same order as row by row. A span
    // with a form over several rows takes them in one call.
    SpanRowsFunction rowsForm = stepsRows ? spanRowsForm(span) : nullptr;
    if (rows > 1 && rows * n <= INT32_MAX && context->destinationRowAdvance == rowBytes &&
        (!stepsRows || source->rowAdvance == rowBytes)) {
        span(context, source, int32_t(rows * n));
        advanceRows(context, source, stepsRows, rows);
    } else if (rowsForm && rows > 0 && rows <= INT32_MAX) {
        rowsForm(context, source, n, int32_t(rows));
        advanceRows(context, source, stepsRows, rows);
    } else {
        for (int32_t y = y0; y < y1; y += context->yStep) {
            span(context, source, n);
            advanceRows(context, source, stepsRows, 1);
        }
    }
    if (source) source->currentOp = saved;
}

// A rectangle given in the caller's coordinates, its texture read through
// the sprite's placement when one is drawn.
static void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c0, int32_t c1, int32_t c2,
                     const TexturePlacement* sprite) {
    Brush* brush = brushCurrent();
    brushPrepare(brush);
    SpanContext* context = &renderState.spanContext;
    if (!renderState.mayDraw || !brush->chain) return;
    if ((context->modeBits & modeColour) && !context->currentTarget.pixels) return;
    Rect bounds = renderState.viewport;
    sourcesClip(brush->activeSources, bounds, sprite);
    Rect at = placed(x0, y0, x1, y1);
    Rect r;
    rectIntersect(r, at, bounds);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;

    if (brush->sourcesSetUp) {
        TriangleSetup setup{};
        setup.v[0].index = c0;
        setup.v[1].index = c1;
        setup.v[2].index = c2;
        if (brush->sourceFlags & sourceInterpolatedFlag) {
            setup.m0 = 0.0f;
            setup.m1 = -1.0f / float(int64_t(x1) - x0);
            setup.m2 = -1.0f / float(int64_t(y1) - y0);
            setup.m3 = 0.0f;
        }
        pixelOpSetupTriangle(brush->chain, setup);
    }

    sectionStart(brush, r.x0, r.y0, 0, at.x0, at.y0, sprite);

    int32_t n = r.x1 - r.x0;
    if (leafOverRows(brush, context)) {
        runLeafRows(brush, context, r.y0, r.y1, n);
        return;
    }
    for (int32_t y = r.y0; y < r.y1; y += context->yStep) {
        brushRunSpan(brush, n);
        for (SpanSource* s = brush->activeSources; s; s = s->nextActive) spanSourceNextRow(s, false);
        spanContextAdvance(context, false);
    }
}

void brushDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c0, int32_t c1, int32_t c2) {
    drawRect(x0, y0, x1, y1, c0, c1, c2, nullptr);
}

void brushDrawSprite(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t frame) {
    TexturePlacement sprite{intSum(renderState.originX, x, intNeg(sx)),
                            intSum(renderState.originY, y, intNeg(sy)), frame};
    drawRect(x, y, intSum(x, w, intNeg(sx)), intSum(y, h, intNeg(sy)), 0, 1, 2, &sprite);
}

// Pass 0's texture, else the current brush root's; null when neither is drawable.
static const Bitmap* spriteBitmap() {
    if (const Bitmap* b = passTextureBitmap(passLookup(0))) return b;
    Texture* t = textureFromHandle(brushCurrent()->root.texture);
    return t && t->bitmap.pixels ? &t->bitmap : nullptr;
}

void spriteDrawWhole(int32_t x, int32_t y) {
    const Bitmap* b = spriteBitmap();
    if (b) brushDrawSprite(x, y, 0, 0, b->width, b->height, -1);
}

void spriteDrawFrame(int32_t x, int32_t y, int32_t frame) {
    const Bitmap* b = spriteBitmap();
    if (!b) return;
    if (b->frameTotal != 0) brushDrawSprite(x, y, 0, 0, b->frameWidth, b->frameHeight, frame);
    else brushDrawSprite(x, y, 0, 0, b->width, b->height, -1);
}
