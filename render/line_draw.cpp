/*
 * Turns lines, indexed vertex lines and particles into target addresses with colours, gathers them
 * in a PointBatch and hands them to a pointer span of the brush's root blend. The line functions
 * meet in lineAny, which adds the origin and picks thinLine or smoothLine by the sub-pixel shift;
 * both clip first, then walk the longer axis. Particles repeat the shared particleStamp around
 * each point, or put single pixels in particlesDrawFast. A batch is opened, filled and closed
 * within one drawing call, and closing flushes the rest and returns the scratch memory.
 */
#include "render/line_draw.h"

#include <algorithm>
#include <cstdlib>

#include "core/int_math.h"
#include "core/memory.h"
#include "render/brush.h"
#include "render/pass.h"
#include "render/render_state.h"
#include "render/span_source.h"

// Zeroed at start, so count 0 stands for no stamp yet; particlesStamp turns that into the
// one-pixel stamp before it draws.
ParticleStamp particleStamp;

// ---- pixel batches ----

namespace {

constexpr int32_t kBatch = 1024;

// Addresses and colours gathered for one pointer span; a full batch goes out
// at once, so a long line or many particles never need one huge block.
struct PointBatch {
    uint32_t** at;
    uint32_t* colours;
    int32_t count;
    SpanFunction span;
    bool oneColour;
    uint32_t colour;
};

// Empties the batch after the span has run, so it can be filled again; the last flush may find
// nothing left after a full one.
void batchFlush(PointBatch& b) {
    if (b.count == 0) return;
    SpanContext* context = &renderState.spanContext;
    // The context is shared render state: destination is put back after the call, so whatever the
    // span does to it does not reach later drawing.
    uint32_t* saved = context->destination;
    context->destinationPointers = b.at;
    SpanSource source{};
    source.pixels = b.colours;
    source.flatValue = b.colour;
    b.span(context, &source, b.count);
    context->destination = saved;
    b.count = 0;
}

void batchOpen(PointBatch& b, SpanFunction span, bool oneColour, uint32_t colour) {
    b.at = static_cast<uint32_t**>(scratchAlloc(int32_t(sizeof(uint32_t*)) * kBatch));
    b.colours = oneColour ? nullptr : scratchAllocInts(kBatch);
    b.count = 0;
    b.span = span;
    b.oneColour = oneColour;
    b.colour = colour;
}

void batchClose(PointBatch& b) {
    batchFlush(b);
    if (b.colours) scratchFreeInts(b.colours, kBatch);
    scratchFree(b.at, int32_t(sizeof(uint32_t*)) * kBatch);
}

inline void batchPut(PointBatch& b, uint32_t* at, uint32_t colour) {
    b.at[b.count] = at;
    if (!b.oneColour) b.colours[b.count] = colour;
    // Flushing as soon as the batch is full keeps count below kBatch on entry, so the two writes
    // above stay in bounds.
    if (++b.count == kBatch) batchFlush(b);
}

// The pointer span of the root blend; lines draw a plain copy as "alpha".
SpanFunction pointSpan(bool forLine, bool oneColour) {
    // Null for a blend outside the tables, on which the callers draw nothing and take no scratch
    // memory.
    int32_t blend = brushCurrent()->root.blend;
    if (blend < 0 || blend >= kBlendCount) return nullptr;
    if (forLine && blend == 1) blend = 5;
    return oneColour ? spanTablePointColour[blend] : spanTablePointColours[blend];
}

bool targetReady() {
    const Rect& v = renderState.viewport;
    return renderState.spanContext.currentTarget.pixels && v.x0 < v.x1 && v.y0 < v.y1;
}

// ---- colours ----

uint32_t channel(uint32_t colour, int32_t shift) { return (colour >> shift) & 0xFF; }

// Every channel times f (0 .. 0x10000), >> 16.
uint32_t colourScale(uint32_t colour, uint32_t f) {
    // f = 0x10000 keeps a channel exactly, and 0x8000 turns 255 into 127, since the shift drops
    // the fraction.
    uint32_t out = 0;
    for (int32_t s = 0; s < 32; s += 8) out |= ((channel(colour, s) * f) >> 16) << s;
    return out;
}

// Each channel as 8.18 fixed point, stepped once per pixel.
struct Gradient {
    int64_t value[4], step[4];
};

Gradient gradientMake(uint32_t from, uint32_t to, int64_t steps) {
    // From 0 to 255 in 4 steps the pixels read 0, 63, 127, 191 and 255. The division truncates
    // toward zero, so rounding can leave a channel short of its end value but not past it, where
    // the mask in gradientColour would wrap it.
    Gradient g;
    if (steps < 1) steps = 1;  // a line cut to nothing still needs a step
    for (int32_t k = 0; k < 4; k++) {
        int64_t a = channel(from, k * 8), b = channel(to, k * 8);
        g.value[k] = a << 18;
        g.step[k] = ((b - a) << 18) / steps;
    }
    return g;
}

// One jump of n adds exactly what n single steps add, so thinLine can skip the clipped pixels
// without shifting the colours after them.
void gradientAdvance(Gradient& g, int64_t n) {
    for (int32_t k = 0; k < 4; k++) g.value[k] += g.step[k] * n;
}

uint32_t gradientColour(const Gradient& g) {
    uint32_t out = 0;
    for (int32_t k = 0; k < 4; k++) out |= uint32_t((g.value[k] >> 18) & 0xFF) << (k * 8);
    return out;
}

// ---- clipping ----

enum : int32_t { outLeft = 1, outRight = 2, outTop = 4, outBottom = 8 };

struct ClipBox {
    int64_t x0, y0, x1, y1;  // inclusive
};

int32_t outCode(int64_t x, int64_t y, const ClipBox& c) {
    return (x < c.x0 ? outLeft : x > c.x1 ? outRight : 0) | (y < c.y0 ? outTop : y > c.y1 ? outBottom : 0);
}

// Cohen-Sutherland, one axis range at a time; false when the segment does
// not end up inside the box. Products go through 128 bits: 16.16 coordinates
// with an origin reach 48 bits.
bool segmentClip(int64_t& ax, int64_t& ay, int64_t& bx, int64_t& by, const ClipBox& c) {
    // Each round moves one end onto one edge. With a box of 0 to 9 on both axes, (-5, 0)-(5, 10)
    // becomes (0, 5)-(5, 10), then (0, 5)-(4, 9), and the third round finds both ends inside.
    for (int32_t round = 0; round < 8; round++) {
        int32_t ca = outCode(ax, ay, c), cb = outCode(bx, by, c);
        if (!(ca | cb)) return true;
        if (ca & cb) return false;
        bool first = ca != 0;
        int32_t code = first ? ca : cb;
        int64_t x, y;
        if (code & (outTop | outBottom)) {
            y = (code & outTop) ? c.y0 : c.y1;
            // by - ay cannot be zero: the end being moved is beyond this edge and, after the test
            // above, the other is not. The same holds for bx - ax below.
            x = ax + int64_t(__int128(bx - ax) * (y - ay) / (by - ay));
        } else {
            x = (code & outLeft) ? c.x0 : c.x1;
            y = ay + int64_t(__int128(by - ay) * (x - ax) / (bx - ax));
        }
        if (first) ax = x, ay = y;
        else bx = x, by = y;
    }
    return !(outCode(ax, ay, c) | outCode(bx, by, c));
}

// With skip rows, only rows (skip + 1) apart from the line's first row get
// pixels, each at its true address.
struct RowFilter {
    int64_t first;
    int64_t step;
    // With step 2 and first 10, rows 8, 10 and 12 pass; rows before the first work too, since the
    // remainder is compared with zero.
    bool keeps(int64_t y) const { return step == 1 || (y - first) % step == 0; }
};

bool insideViewport(int64_t x, int64_t y) {
    const Rect& v = renderState.viewport;
    return x >= v.x0 && x < v.x1 && y >= v.y0 && y < v.y1;
}

// ---- thin lines ----

void thinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t c0, uint32_t c1, bool gradient) {
    const Rect& v = renderState.viewport;
    // Length is measured before clipping, because the gradient keeps the pace of the whole line. A
    // line of no length draws nothing, whatever lastPixel says.
    bool majorX = llabs(y1 - y0) < llabs(x1 - x0);
    int64_t fullMajor = majorX ? llabs(x1 - x0) : llabs(y1 - y0);
    if (fullMajor == 0) return;
    int64_t sx = x0, sy = y0, ex = x1, ey = y1;
    if (!segmentClip(sx, sy, ex, ey, ClipBox{v.x0, v.y0, v.x1 - 1, v.y1 - 1})) return;
    // An end moved by the clip is a pixel in the middle of the real line, so it is drawn even when
    // lastPixel is off.
    bool cutEnd = ex != x1 || ey != y1;
    int64_t cutStart = majorX ? llabs(sx - x0) : llabs(sy - y0);

    int64_t dx = ex - sx, dy = ey - sy;
    bool clippedMajorX = llabs(dy) < llabs(dx);
    int64_t major = clippedMajorX ? llabs(dx) : llabs(dy), minor = clippedMajorX ? llabs(dy) : llabs(dx);
    if (major == 0) return;
    int64_t count = major + ((renderState.lastPixel || cutEnd) ? 1 : 0);
    int64_t stepX = dx > 0 ? 1 : dx < 0 ? -1 : 0, stepY = dy > 0 ? 1 : dy < 0 ? -1 : 0;

    Gradient g{};
    if (gradient) {
        g = gradientMake(c0, c1, fullMajor);
        gradientAdvance(g, cutStart);
    }
    SpanFunction span = pointSpan(true, false);
    if (!span) return;
    RowFilter rows{sy, int64_t(renderState.skipRows) + 1};
    const TargetView& target = renderState.spanContext.currentTarget;
    PointBatch batch;
    batchOpen(batch, span, false, c0);
    // error loses minor per pixel, and falling below zero means one minor step. For (0, 0)-(4, 2)
    // the pixels are (0, 0), (1, 0), (2, 0), (3, 1) and, with lastPixel, (4, 2), where the
    // stepping alone would reach (4, 1).
    int64_t x = sx, y = sy, error = major;
    for (int64_t i = 0; i < count; i++) {
        // The stepping falls one minor step short of the end: the last pixel
        // is the end point itself.
        if (i == major) x = ex, y = ey;
        if (rows.keeps(y) && insideViewport(x, y))
            batchPut(batch, targetViewAt(target, int32_t(x), int32_t(y)), gradient ? gradientColour(g) : c0);
        if (gradient) gradientAdvance(g, 1);
        if (clippedMajorX) x += stepX;
        else y += stepY;
        error -= minor;
        if (error < 0) {
            error += major;
            if (clippedMajorX) y += stepY;
            else x += stepX;
        }
    }
    batchClose(batch);
}

// ---- smooth lines ----

void smoothLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t c0, uint32_t c1, bool gradient) {
    const Rect& v = renderState.viewport;
    // A width past the viewport leaves no room anyway; clamped, the pixel
    // count of a column stays small.
    int64_t extent = std::max(v.x1 - v.x0, v.y1 - v.y0);
    int64_t width = std::min<int64_t>(renderState.lineWidth, extent + 1);
    int64_t offset = renderState.lineOffset;
    // c and a are the pixels kept free at the low and high edges for the run across the line.
    // Width 1 and offset 0 give 1 and 3: in a viewport from 0 to 100 the line stays within 1 to
    // 97, and a run starting at 97 ends at 99.
    int64_t c = offset - 1 < 0 ? 1 - offset : 1;
    int64_t a = offset + width < 0 ? 2 : offset + width + 2;
    ClipBox box{(v.x0 + c) * 65536, (v.y0 + c) * 65536, (v.x1 - a) * 65536, (v.y1 - a) * 65536};
    if (box.x0 > box.x1 || box.y0 > box.y1) return;
    if (!segmentClip(x0, y0, x1, y1, box)) return;

    bool majorX = llabs(y1 - y0) < llabs(x1 - x0);
    int64_t ms = majorX ? x0 : y0, me = majorX ? x1 : y1;
    int64_t ns = majorX ? y0 : x0, ne = majorX ? y1 : x1;
    // The loop walks upward, so a reversed line swaps its ends, and the colours with them to keep
    // the gradient's direction.
    if (me < ms) {
        std::swap(ms, me);
        std::swap(ns, ne);
        std::swap(c0, c1);
    }
    float slope = me == ms ? 0.0f : float(ne - ns) / float(me - ms);
    int64_t minorStep = floatToInt(double(slope) * 65536.0);
    int64_t first = (ms + 0x8000) >> 16, last = (me + 0x8000) >> 16;
    // Moves the minor coordinate from the true start to the centre of the first pixel: a start at
    // 2.25 rounds to pixel 2, so minor is ns less a quarter of the slope.
    int64_t minor = ns + floatToInt(double(((ms + 0x8000) & ~int64_t(0xFFFF)) - ms) * double(slope));
    int64_t columns = last - first + 1;
    // Share of the end pixels that the line covers, a pixel reaching half a unit each side of its
    // centre. A start at 2.25 covers 0x4000 of pixel 2, a start at 2.75 covers 0xC000 of pixel 3,
    // and an end at 5.25 covers 0xC000 of pixel 5.
    uint32_t coverFirst = uint32_t(0x8000 - int32_t(int16_t(uint16_t(ms & 0xFFFF))));
    uint32_t coverLast = uint32_t((me - 0x8000) & 0xFFFF);

    Gradient g{};
    if (gradient) g = gradientMake(c0, c1, columns - 1);
    SpanFunction span = pointSpan(true, false);
    if (!span || columns < 1) return;
    int64_t firstRow = majorX ? (minor >> 16) + offset : first;
    RowFilter rows{firstRow, int64_t(renderState.skipRows) + 1};
    const TargetView& target = renderState.spanContext.currentTarget;
    PointBatch batch;
    batchOpen(batch, span, false, c0);
    for (int64_t k = 0; k < columns; k++) {
        uint32_t col = gradient ? gradientColour(g) : c0;
        if (k == 0) col = colourScale(col, coverFirst);
        if (k == columns - 1) col = colourScale(col, coverLast);
        uint32_t f = uint32_t(minor & 0xFFFF);
        uint32_t far = colourScale(col, f);
        // near takes what far leaves, so the two outer pixels add up to col exactly: with f =
        // 0x4000 a channel of 255 splits into 192 and 63.
        uint32_t near = 0;
        for (int32_t s = 0; s < 32; s += 8) near |= (channel(col, s) - channel(far, s)) << s;
        int64_t m = (minor >> 16) + offset;
        // Width 0 still gives two pixels, near and far, which together weigh one full pixel; each
        // unit of width puts one pixel of col between them.
        for (int64_t j = 0; j < width + 2; j++) {
            int64_t px = majorX ? first + k : m + j, py = majorX ? m + j : first + k;
            if (!rows.keeps(py) || !insideViewport(px, py)) continue;
            uint32_t colour = j == 0 ? near : j == width + 1 ? far : col;
            batchPut(batch, targetViewAt(target, int32_t(px), int32_t(py)), colour);
        }
        minor += minorStep;
        if (gradient) gradientAdvance(g, 1);
    }
    batchClose(batch);
}

// Both ends with the origin, in the current sub-pixel unit.
void lineAny(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c0, uint32_t c1, bool gradient) {
    if (!targetReady()) return;
    const RenderState& s = renderState;
    int32_t shift = s.subPixelShift;
    int64_t ox = int64_t(s.originX) * (int64_t(1) << shift), oy = int64_t(s.originY) * (int64_t(1) << shift);
    if (shift) smoothLine(x0 + ox, y0 + oy, x1 + ox, y1 + oy, c0, c1, gradient);
    else thinLine(x0 + ox, y0 + oy, x1 + ox, y1 + oy, c0, c1, gradient);
}

}  // namespace

void lineDraw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    lineAny(x0, y0, x1, y1, colour, colour, false);
}

void lineDrawGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colourStart, uint32_t colourEnd) {
    lineAny(x0, y0, x1, y1, colourStart, colourEnd, true);
}

void lineDrawWidth(int32_t width, int32_t offset, float x0, float y0, float x1, float y1, uint32_t colour) {
    RenderState& s = renderState;
    int32_t savedWidth = s.lineWidth, savedOffset = s.lineOffset;
    // Smoothing is switched off again below only if it was off on entry. It must be on before
    // lineDraw, which then reads the coordinates as 16.16: 1.5 becomes 98304.
    bool smoothing = s.subPixelShift != 0;
    s.lineWidth = width < 0 ? 0 : width;
    s.lineOffset = offset;
    if (!smoothing) shapeSet(renderOptionAtoms().smoothing, 1);
    auto fixed = [](float f) { return floatToInt(double(f) * 65536.0); };
    lineDraw(fixed(x0), fixed(y0), fixed(x1), fixed(y1), colour);
    if (!smoothing) shapeSet(renderOptionAtoms().smoothing, 0);
    s.lineWidth = savedWidth;
    s.lineOffset = savedOffset;
}

// ---- index lines ----

void lineIndex(int32_t i, int32_t j) {
    const VertexStream& stream = renderState.globalStream;
    if (i < 0 || j < 0 || i >= stream.count || j >= stream.count || !stream.attributeFetch) return;
    Vector4 a = vertexStreamFetchAttribute(&stream, i), b = vertexStreamFetchAttribute(&stream, j);
    // The scale brings vertex floats to the unit lineDraw expects at the moment, whole pixels or
    // sub-pixels.
    float scale = renderState.subPixelFloatScale;
    auto unit = [scale](float f) { return floatToInt(double(f) * double(scale)); };
    const Pass* pass0 = passLookup(0);
    uint32_t ci = passVertexColour(pass0, i), cj = passVertexColour(pass0, j);
    if (ci == cj) lineDraw(unit(a.x), unit(a.y), unit(b.x), unit(b.y), ci);
    else lineDrawGradient(unit(a.x), unit(a.y), unit(b.x), unit(b.y), ci, cj);
}

void linesIndex(int32_t count, const int32_t* indices) {
    if (!indices || count < 2) return;
    // Indices go in pairs, and an odd last one is ignored: 5 indices draw 2 lines.
    for (int32_t k = 0; k + 1 < count; k += 2) lineIndex(indices[k], indices[k + 1]);
}

void lineStripIndex(int32_t count, const int32_t* indices) {
    if (!indices) return;
    for (int32_t k = 0; k + 1 < count; k++) lineIndex(indices[k], indices[k + 1]);
}

// ---- particles ----

void particleStampFree() {
    // Zeroing the struct as well brings capacity back to 0, so the next stampReserve allocates
    // afresh and does not rely on the freed block.
    memHeapFree(particleStamp.offsets);
    particleStamp = ParticleStamp{};
}

static void stampReserve(int32_t n) {
    ParticleStamp& p = particleStamp;
    if (n <= p.capacity) return;
    p.offsets = static_cast<ptrdiff_t*>(memHeapRealloc(p.offsets, sizeof(ptrdiff_t) * size_t(n)));
    p.capacity = n;
}

void particleStampReset() {
    stampReserve(1);
    particleStamp.offsets[0] = 0;
    particleStamp.count = 1;
    particleStamp.left = particleStamp.right = particleStamp.top = particleStamp.bottom = 0;
}

void particleStampSet(int32_t count, const int32_t* points) {
    if (!points || count < 1) {
        particleStampReset();
        return;
    }
    ParticleStamp& p = particleStamp;
    stampReserve(count);
    ptrdiff_t pitch = renderState.spanContext.currentTarget.pitch;
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int32_t i = 0; i < count; i++) {
        int64_t x = points[2 * i], y = points[2 * i + 1];
        // Byte offset from the particle's pixel, 4 bytes a pixel: with a pitch of 400, (2, 1)
        // gives 408 and (-1, -1) gives -404.
        p.offsets[i] = ptrdiff_t(y) * pitch + ptrdiff_t(x) * 4;
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    p.count = count;
    // Points (-1, 0) and (2, 1) give left 1, right 2, top 0 and bottom 1. Clamping at zero means
    // the particle's own pixel must lie in the viewport even when the stamp does not paint it.
    p.left = std::max<int64_t>(0, -minX);
    p.right = std::max<int64_t>(0, maxX);
    p.top = std::max<int64_t>(0, -minY);
    p.bottom = std::max<int64_t>(0, maxY);
}

// The particle's pixel when its whole stamp lies inside the viewport.
static uint32_t* particleAt(int32_t x, int32_t y) {
    const Rect& v = renderState.viewport;
    const ParticleStamp& p = particleStamp;
    int64_t px = int64_t(x) + renderState.originX, py = int64_t(y) + renderState.originY;
    // All or nothing: one test covers the whole stamp, so particlesStamp writes its pixels without
    // further checks. With x1 = 100 and right 2, the last x accepted is 97.
    if (px < v.x0 + p.left || px > v.x1 - p.right - 1 || py < v.y0 + p.top || py > v.y1 - p.bottom - 1)
        return nullptr;
    return targetViewAt(renderState.spanContext.currentTarget, int32_t(px), int32_t(py));
}

// A particle's colour: its own, or its palette entry; false when the palette
// has no such entry.
static bool particleColour(uint32_t own, uint32_t* colour) {
    if (!renderGlobals.palettePointer) {
        *colour = own;
        return true;
    }
    return paletteLookup(own, colour);
}

static void particlesStamp(int32_t count, const int32_t* xs, const int32_t* ys, const int32_t* colours,
                           bool oneColour) {
    if (!targetReady() || !xs || !ys || count < 1 || (!oneColour && !colours)) return;
    if (particleStamp.count < 1) particleStampReset();
    uint32_t one = 0;
    // A single colour is resolved once up front, and without a palette entry nothing is drawn;
    // with separate colours a missing entry skips just that particle.
    if (oneColour && !particleColour(renderGetColor(), &one)) return;
    SpanFunction span = pointSpan(false, oneColour);
    if (!span) return;
    PointBatch batch;
    batchOpen(batch, span, oneColour, one);
    for (int32_t i = 0; i < count; i++) {
        uint32_t* at = particleAt(xs[i], ys[i]);
        uint32_t colour = one;
        if (!at || (!oneColour && !particleColour(uint32_t(colours[i]), &colour))) continue;
        for (int32_t k = 0; k < particleStamp.count; k++)
            batchPut(batch, pixelStep(at, particleStamp.offsets[k]), colour);
    }
    batchClose(batch);
}

void particlesDraw(int32_t count, const int32_t* xs, const int32_t* ys, const int32_t* colours) {
    particlesStamp(count, xs, ys, colours, false);
}

void particlesDrawOneColour(int32_t count, const int32_t* xs, const int32_t* ys) {
    particlesStamp(count, xs, ys, nullptr, true);
}

void particlesDrawFast(int32_t count, const int32_t* xs, const int32_t* ys, const int32_t* colours) {
    // Bypasses origin, viewport, palette and stamp: each point is one pixel, checked against the
    // target's own width and height.
    const TargetView& target = renderState.spanContext.currentTarget;
    if (!target.pixels || !xs || !ys || !colours || count < 1) return;
    SpanFunction span = pointSpan(false, false);
    if (!span) return;
    PointBatch batch;
    batchOpen(batch, span, false, 0);
    for (int32_t i = 0; i < count; i++) {
        if (xs[i] < 0 || ys[i] < 0 || xs[i] >= target.width || ys[i] >= target.height) continue;
        batchPut(batch, targetViewAt(target, xs[i], ys[i]), uint32_t(colours[i]));
    }
    batchClose(batch);
}
