#include "render/triangle_draw.h"

#include <algorithm>

#include "core/int_math.h"
#include "render/area.h"
#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/line_draw.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"

namespace {

// The state of one batch of triangles.
struct TriangleContext {
    float culling;
    Rect clip;          // rows and pixels that may be written
    Area* area;         // collecting instead of drawing
    Brush* brush;
    bool interpolating;
};
TriangleContext tri;

// A trapezoid with its edges in 22.10 at its first row. Wide types: an edge
// between two far vertices steps by more than 32 bits a row.
struct Trapezoid {
    int64_t lx, ls;  // left x and its step per row
    int64_t rx, rs;  // right x and its step per row
    int64_t first, end;  // rows, end exclusive
};

// Two trapezoids a triangle, each split at most twice by the clip sides.
constexpr int32_t kPoolSize = 8;
struct TrapezoidPool {
    Trapezoid items[kPoolSize];
    int32_t count;
    void add(const Trapezoid& t) {
        if (count < kPoolSize) items[count++] = t;
    }
};

int64_t edgeStep(int64_t xa, int64_t xb, int64_t ra, int64_t rb) { return rb == ra ? 0 : (xb - xa) / (rb - ra); }

// First k >= 0 with x + s k >= bound (s > 0), or the last k with it (s < 0).
int64_t ceilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Rows k of [0, n) where x + s k >= bound form one interval; true for the
// rows from k on when rising, up to k when falling. Returns the split row
// (0 .. n) and whether the rows before it satisfy the test.
struct Split {
    int64_t at;
    bool before;
};
Split splitAtLeast(int64_t x, int64_t s, int64_t bound, int64_t n) {
    if (s == 0) return Split{n, x >= bound};
    if (s > 0) {
        int64_t k = x >= bound ? 0 : ceilDiv(bound - x, s);
        return Split{std::min(k, n), false};
    }
    int64_t k = x >= bound ? floorDiv(x - bound, -s) + 1 : 0;
    return Split{std::min(k, n), true};
}

// The rows of t where each edge stays inside the clip sides keep it; the
// others take the side as a vertical edge. Pieces with nothing between the
// edges at both ends are dropped.
void trapezoidClip(Trapezoid t, TrapezoidPool& pool) {
    const Rect& c = tri.clip;
    t.end = std::min<int64_t>(t.end, c.y1);
    if (std::max<int64_t>(t.first, c.y0) >= t.end) return;
    if (t.first < c.y0) {
        int64_t advance = c.y0 - t.first;
        t.lx += t.ls * advance;
        t.rx += t.rs * advance;
        t.first = c.y0;
    }
    int64_t n = t.end - t.first;
    int64_t x0 = int64_t(c.x0) * 1024, x1 = int64_t(c.x1) * 1024;
    Split left = splitAtLeast(t.lx, t.ls, x0, n);  // rows where the left edge is at or right of x0
    Split right = splitAtLeast(-t.rx, -t.rs, -x1, n);  // rows where the right edge is at or left of x1
    int64_t cuts[4] = {0, left.at, right.at, n};
    std::sort(cuts + 1, cuts + 3);
    for (int32_t i = 0; i < 3; i++) {
        int64_t ka = cuts[i], kb = cuts[i + 1];
        if (ka >= kb) continue;
        bool leftReal = (ka < left.at) == left.before;
        bool rightReal = (ka < right.at) == right.before;
        Trapezoid p;
        p.first = t.first + ka;
        p.end = t.first + kb;
        p.lx = leftReal ? t.lx + t.ls * ka : x0;
        p.ls = leftReal ? t.ls : 0;
        p.rx = rightReal ? t.rx + t.rs * ka : x1;
        p.rs = rightReal ? t.rs : 0;
        int64_t last = kb - ka - 1;
        if (p.rx - p.lx <= 0 && (p.rx + p.rs * last) - (p.lx + p.ls * last) <= 0) continue;
        pool.add(p);
    }
}

int32_t clampInt(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Skip rows: only rows skip + 1 apart from the triangle's top row are drawn,
// each with its own edges and source values.
struct RowFilter {
    int64_t top, step;
    bool keeps(int64_t row) const { return step == 1 || (row - top) % step == 0; }
};

void trapezoidCollect(const Trapezoid& p, const RowFilter& rows) {
    for (int64_t k = 0, row = p.first; row < p.end; k++, row++) {
        if (!rows.keeps(row)) continue;
        int64_t l = p.lx + p.ls * k, r = p.rx + p.rs * k;
        if (r > l) areaAddSpan(tri.area, int32_t(row), int32_t(l), int32_t(r));
    }
}

void trapezoidDraw(const Trapezoid& p, const RowFilter& rows, int32_t referenceX, int32_t referenceY) {
    Brush* brush = tri.brush;
    SpanContext* context = &renderState.spanContext;
    int64_t leftX = p.lx >> 10, leftStep = p.ls >> 10;
    int32_t fraction = int32_t(p.lx & 0x3FF), fractionStep = int32_t(p.ls & 0x3FF);
    int64_t rightX = p.rx;
    // Every piece starts its edges afresh: the clipped rows begin exactly
    // where the edges lie, and the left fraction is kept so that an edge
    // shared by two triangles gives its pixels to one of them only.
    sectionStart(brush, int32_t(leftX), int32_t(p.first), clampInt(leftStep), referenceX, referenceY, nullptr);
    for (int64_t row = p.first; row < p.end; row++) {
        int64_t length = (rightX >> 10) - leftX;
        if (length > 0 && rows.keeps(row)) brushRunSpan(brush, int32_t(length));
        rightX += p.rs;
        leftX += leftStep;
        fraction += fractionStep;
        bool carry = fraction >= 1024;
        if (carry) {
            fraction -= 1024;
            leftX++;
        }
        for (SpanSource* s = brush->activeSources; s; s = s->nextActive) spanSourceNextRow(s, carry);
        spanContextAdvance(context, carry);
    }
}

}  // namespace

bool triangleBegin() {
    tri.culling = renderState.culling;
    tri.area = renderState.currentArea;
    tri.interpolating = false;
    if (tri.area) {
        tri.clip = tri.area->clip;
        tri.area->tag = renderGetColor();
        return tri.clip.x0 >= tri.clip.x1 || tri.clip.y0 >= tri.clip.y1;
    }
    Brush* brush = brushCurrent();
    brushPrepare(brush);
    tri.brush = brush;
    const SpanContext& context = renderState.spanContext;
    if (!renderState.mayDraw || !brush->chain) return true;
    if ((context.modeBits & modeColour) && !context.currentTarget.pixels) return true;
    Rect clip = renderState.viewport;
    sourcesClip(brush->activeSources, clip, nullptr);
    tri.clip = clip;
    tri.interpolating = (brush->sourceFlags & sourceInterpolatedFlag) != 0;
    return clip.x0 >= clip.x1 || clip.y0 >= clip.y1;
}

void triangleDraw(TriangleVertex a, TriangleVertex b, TriangleVertex c) {
    TriangleVertex v[3] = {a, b, c};
    float culling = tri.culling;
    // Each exchange flips the orientation the culling value sees.
    if (v[1].y < v[0].y) std::swap(v[0], v[1]), culling = -culling;
    if (v[2].y < v[1].y) std::swap(v[1], v[2]), culling = -culling;
    if (v[1].y < v[0].y) std::swap(v[0], v[1]), culling = -culling;
    float dx1 = float(int64_t(v[1].x) - v[0].x) / 1024.0f, dy1 = float(int64_t(v[1].y) - v[0].y) / 1024.0f;
    float dx2 = float(int64_t(v[2].x) - v[0].x) / 1024.0f, dy2 = float(int64_t(v[2].y) - v[0].y) / 1024.0f;
    float area = dx1 * dy2 - dx2 * dy1;
    if (area == 0.0f || culling * area < 0.0f) return;

    int64_t row[3], x[3];
    for (int32_t k = 0; k < 3; k++) {
        row[k] = int64_t(v[k].y >> 10) + renderState.originY;
        x[k] = int64_t(v[k].x) + renderState.originXFixed;
    }
    int64_t longStep = edgeStep(x[0], x[2], row[0], row[2]);
    int64_t topStep = edgeStep(x[0], x[1], row[0], row[1]);
    int64_t bottomStep = edgeStep(x[1], x[2], row[1], row[2]);
    int64_t longAtMiddle = x[0] + longStep * (row[1] - row[0]);
    bool longLeft = area > 0.0f;
    Trapezoid top{}, bottom{};
    top.first = row[0];
    top.end = row[1];
    bottom.first = row[1];
    bottom.end = row[2] + 1;
    top.lx = top.rx = x[0];
    (longLeft ? top.ls : top.rs) = longStep;
    (longLeft ? top.rs : top.ls) = topStep;
    (longLeft ? bottom.lx : bottom.rx) = longAtMiddle;
    (longLeft ? bottom.ls : bottom.rs) = longStep;
    (longLeft ? bottom.rx : bottom.lx) = x[1];
    (longLeft ? bottom.rs : bottom.ls) = bottomStep;

    TrapezoidPool pool{};
    if (top.end > top.first) trapezoidClip(top, pool);
    if (bottom.end > bottom.first) trapezoidClip(bottom, pool);
    if (pool.count == 0) return;
    RowFilter rows{row[0], int64_t(renderState.skipRows) + 1};
    if (tri.area) {
        for (int32_t i = 0; i < pool.count; i++) trapezoidCollect(pool.items[i], rows);
        return;
    }

    TriangleSetup setup{};
    for (int32_t k = 0; k < 3; k++) {
        setup.v[k] = v[k];
        setup.v[k].x = clampInt(x[k]);
        setup.v[k].y = clampInt(row[k]);
    }
    if (tri.interpolating) {
        setup.m0 = dx1 / area;
        setup.m1 = dy1 / area;
        setup.m2 = dx2 / area;
        setup.m3 = dy2 / area;
    }
    if (tri.brush->sourcesSetUp) pixelOpSetupTriangle(tri.brush->chain, setup);
    // The rows are walked one by one here; the skip is applied by the filter.
    int32_t savedSkip = renderState.skipRows;
    renderState.skipRows = 0;
    for (int32_t i = 0; i < pool.count; i++) trapezoidDraw(pool.items[i], rows, clampInt(x[0] >> 10), clampInt(row[0]));
    renderState.skipRows = savedSkip;
}

// ---- entry points ----

namespace {

int32_t fixed10(float f) { return floatToInt(double(f) * 1024.0); }

// Colour indices of triangle k; false when the array ends before them.
bool colourIndices(IntArray colours, int64_t k, int64_t stride, int32_t out[3]) {
    if (!colours.data) {
        out[0] = 0, out[1] = 1, out[2] = 2;
        return true;
    }
    int64_t at = k * stride;
    if (at < 0 || at + 2 >= colours.count) return false;
    for (int32_t i = 0; i < 3; i++) out[i] = colours.data[at + i];
    return true;
}

// Every triangle of a list of count vertices whose three vertices exist.
template <typename Vertex>
void triangleList(IntArray colours, int32_t count, int32_t available, int32_t stride, Vertex vertex) {
    if (count < 1 || triangleBegin()) return;
    int64_t triangles = (int64_t(count) + 2) / 3;
    for (int64_t k = 0; k < triangles; k++) {
        if (3 * k + 2 >= available) break;
        int32_t ci[3];
        if (!colourIndices(colours, k, stride, ci)) continue;
        TriangleVertex t[3];
        for (int32_t i = 0; i < 3; i++) {
            t[i] = vertex(int32_t(3 * k + i));
            t[i].index = ci[i];
        }
        triangleDraw(t[0], t[1], t[2]);
    }
}

bool streamVertex(int32_t index, int32_t colourIndex, TriangleVertex* out) {
    VertexPosition p;
    if (!vertexStreamFetchPosition(&renderState.globalStream, index, &p)) return false;
    *out = TriangleVertex{p.x, p.y, p.z, colourIndex};
    return true;
}

void streamTriangle(const int32_t vi[3], const int32_t ci[3]) {
    TriangleVertex t[3];
    for (int32_t i = 0; i < 3; i++)
        if (!streamVertex(vi[i], ci[i], &t[i])) return;
    triangleDraw(t[0], t[1], t[2]);
}

TriangleVertex vectorVertex(const VectorArray& a, int32_t i) {
    const float* p = a.data + size_t(i) * 4;
    return TriangleVertex{fixed10(p[0]), fixed10(p[1]), fixed10(p[2]), 0};
}

}  // namespace

void trianglesInt(IntArray colours, IntArray xs, IntArray ys, int32_t count, int32_t stride) {
    if (!xs.data || !ys.data) return;
    triangleList(colours, count, std::min(xs.count, ys.count), stride, [&](int32_t i) {
        return TriangleVertex{intShl(xs.data[i], 10), intShl(ys.data[i], 10), 0, 0};
    });
}

void trianglesFloat(IntArray colours, FloatArray xs, FloatArray ys, int32_t count, int32_t stride) {
    if (!xs.data || !ys.data) return;
    triangleList(colours, count, std::min(xs.count, ys.count), stride, [&](int32_t i) {
        return TriangleVertex{fixed10(xs.data[i]), fixed10(ys.data[i]), 0, 0};
    });
}

void trianglesVector(IntArray colours, VectorArray vertices, int32_t count, int32_t stride) {
    if (!vertices.data) return;
    triangleList(colours, count, vertices.count, stride, [&](int32_t i) { return vectorVertex(vertices, i); });
}

void trianglesABC(IntArray colours, VectorArray a, VectorArray b, VectorArray c, int32_t count, int32_t stride) {
    if (!a.data || !b.data || !c.data || count < 1 || triangleBegin()) return;
    int64_t triangles = (int64_t(count) + 2) / 3;
    int32_t available = std::min({a.count, b.count, c.count});
    for (int64_t k = 0; k < triangles && k < available; k++) {
        int32_t ci[3];
        if (!colourIndices(colours, k, stride, ci)) continue;
        TriangleVertex t[3] = {vectorVertex(a, int32_t(k)), vectorVertex(b, int32_t(k)), vectorVertex(c, int32_t(k))};
        for (int32_t i = 0; i < 3; i++) t[i].index = ci[i];
        triangleDraw(t[0], t[1], t[2]);
    }
}

void trianglesRange(int32_t first, int32_t last) {
    int64_t end = std::min<int64_t>(last, int64_t(renderState.globalStream.count) - 1);
    if (triangleBegin()) return;
    int64_t a = first;
    if (a < 0) a += ((-a + 2) / 3) * 3;  // the first triangle with no negative index
    for (; a + 2 <= end; a += 3) {
        int32_t vi[3] = {int32_t(a), int32_t(a + 1), int32_t(a + 2)};
        streamTriangle(vi, vi);
    }
}

void triangleStripRange(int32_t first, int32_t last) {
    int64_t end = std::min<int64_t>(last, int64_t(renderState.globalStream.count) - 1);
    if (triangleBegin()) return;
    for (int64_t a = std::max<int64_t>(first, 0); a + 2 <= end; a++) {
        bool odd = a & 1;
        int32_t vi[3] = {int32_t(odd ? a + 1 : a), int32_t(odd ? a : a + 1), int32_t(a + 2)};
        streamTriangle(vi, vi);
    }
}

void trianglesIndex(IntArray colours, int32_t count, IntArray indices) {
    if (!indices.data || count < 1 || triangleBegin()) return;
    int64_t triangles = (int64_t(count) + 2) / 3;
    for (int64_t k = 0; k < triangles; k++) {
        if (3 * k + 2 >= indices.count) break;
        int32_t vi[3], ci[3];
        for (int32_t i = 0; i < 3; i++) vi[i] = indices.data[3 * k + i];
        if (colours.data) {
            if (3 * k + 2 >= colours.count) continue;
            for (int32_t i = 0; i < 3; i++) ci[i] = colours.data[3 * k + i];
        } else {
            for (int32_t i = 0; i < 3; i++) ci[i] = vi[i];
        }
        streamTriangle(vi, ci);
    }
}

void triangleStripIndex(int32_t count, IntArray indices, IntArray colours) {
    if (!indices.data || count < 1 || triangleBegin()) return;
    for (int64_t i = 0; i < count && i + 2 < indices.count; i++) {
        int64_t odd = i & 1;
        int64_t at[3] = {i + odd, i + 1 - odd, i + 2};
        int32_t vi[3], ci[3];
        bool ok = true;
        for (int32_t k = 0; k < 3; k++) {
            vi[k] = indices.data[at[k]];
            if (!colours.data) ci[k] = vi[k];
            else if (at[k] < colours.count) ci[k] = colours.data[at[k]];
            else ok = false;
        }
        if (ok) streamTriangle(vi, ci);
    }
}

void polygonDraw(VectorArray vertices, int32_t count, uint32_t colour) {
    count = std::min(count, vertices.data ? vertices.count : 0);
    if (count < 3) return;
    uint32_t saved = renderGetColor();
    renderSetColor(colour);
    bool smoothing = renderState.subPixelShift != 0;
    float shift = smoothing ? 1.0f : 0.0f;
    auto corner = [&](int32_t i) {
        const float* p = vertices.data + size_t(i) * 4;
        return TriangleVertex{fixed10(p[0] + shift), fixed10(p[1] + shift), fixed10(p[2]), 0};
    };
    if (!triangleBegin()) {
        for (int32_t i = 1; i + 1 < count; i++) {
            TriangleVertex t[3] = {corner(0), corner(i), corner(i + 1)};
            t[1].index = 1;
            t[2].index = 2;
            triangleDraw(t[0], t[1], t[2]);
        }
    }
    if (smoothing) {
        // The outline blends over the fan; the chain is not rebuilt for it.
        BrushNode& root = brushCurrent()->root;
        int32_t blend = root.blend;
        root.blend = 5;
        for (int32_t i = 0; i < count; i++) {
            const float* p = vertices.data + size_t(i) * 4;
            const float* q = vertices.data + size_t((i + 1) % count) * 4;
            lineDrawWidth(1, 0, p[0], p[1], q[0], q[1], colour);
        }
        root.blend = blend;
    }
    renderSetColor(saved);
}
