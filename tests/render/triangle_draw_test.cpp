#include "render/triangle_draw.h"

#include <functional>
#include <vector>

#include "render/area.h"
#include "script/temporaries.h"
#include "render_test_support.h"

using namespace renderTest;

namespace {

Value instanceValue(uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    return v;
}

// Counts the times each pixel is drawn.
void countSpan(SpanContext* c, SpanSource*, int32_t n) {
    for (int32_t i = 0; i < n; i++) c->destination[i] += 1;
}

class TriangleDrawTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        spanOverride(spanTableFlat, 2, countSpan);
        counting();
    }
    // Flat "add" of the current brush: every span adds 1 to its pixels.
    void counting() {
        brushSetRenderer(atomIntern("fill"));
        brushSetBlending(atomIntern("add"));
    }
    void tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        trianglesInt(IntArray{nullptr, 0}, IntArray{std::vector<int32_t>{x0, x1, x2}.data(), 3},
                     IntArray{std::vector<int32_t>{y0, y1, y2}.data(), 3}, 3, 3);
    }
    // A lattice of cols x rows cells of cw x ch pixels at (ox, oy), each cut
    // along a diagonal that alternates from cell to cell.
    void mesh(int32_t ox, int32_t oy, int32_t cols, int32_t rows, int32_t cw, int32_t ch) {
        std::vector<int32_t> xs, ys;
        for (int32_t j = 0; j < rows; j++)
            for (int32_t i = 0; i < cols; i++) {
                int32_t x0 = ox + i * cw, y0 = oy + j * ch, x1 = x0 + cw, y1 = y0 + ch;
                int32_t quad[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
                if ((i + j) & 1) {
                    int32_t other[2][6] = {{x0, y0, x1, y0, x0, y1}, {x1, y0, x1, y1, x0, y1}};
                    memcpy(quad, other, sizeof quad);
                }
                for (auto& t : quad)
                    for (int32_t k = 0; k < 3; k++) xs.push_back(t[2 * k]), ys.push_back(t[2 * k + 1]);
            }
        trianglesInt(IntArray{nullptr, 0}, IntArray{xs.data(), int32_t(xs.size())},
                     IntArray{ys.data(), int32_t(ys.size())}, int32_t(xs.size()), 3);
    }
    ::testing::AssertionResult screenIs(const std::function<uint32_t(int32_t, int32_t)>& want) {
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                if (px(x, y) != want(x, y))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << px(x, y) << ", want " << want(x, y);
        return ::testing::AssertionSuccess();
    }
};

// Cells of 8 x 4 pixels from (3, 2) (edge steps without a remainder): each
// pixel of the lattice rectangle is drawn once (left and top edges in, the
// right edge out, the bottom row in), except the rows of inner horizontal
// edges, which both triangles draw.
uint32_t meshCount(int32_t x, int32_t y) {
    const int32_t ox = 3, oy = 2, cols = 6, rows = 8, cw = 8, ch = 4;
    if (x < ox || x >= ox + cols * cw || y < oy || y > oy + rows * ch) return 0;
    bool innerEdge = (y - oy) % ch == 0 && y > oy && y < oy + rows * ch;
    return innerEdge ? 2 : 1;
}

TEST_F(TriangleDrawTest, IntegerMeshCoversEveryPixelOnceAlongSharedEdges) {
    mesh(3, 2, 6, 8, 8, 4);
    EXPECT_TRUE(screenIs(meshCount));
}

// Clipping keeps exactly the pixels inside: the mesh drawn under viewports
// and origins cutting it on every side matches the full drawing there.
TEST_F(TriangleDrawTest, ClippedAtEveryEdgeMatchesTheUnclippedDrawing) {
    const Rect viewports[] = {{0, 0, W, H}, {10, 0, W, H}, {0, 9, W, H}, {0, 0, 20, H},  {0, 0, W, 13},
                              {5, 7, 31, 22}, {12, 12, 13, 40}, {0, 0, 0, 0}};
    const int32_t origins[][2] = {{0, 0}, {-9, -4}, {25, 20}};
    for (const auto& o : origins)
        for (const Rect& v : viewports) {
            screenOn(W, H, 0);
            originSet(o[0], o[1]);
            viewportSet(v.x0, v.y0, v.x1, v.y1);
            mesh(3, 2, 6, 8, 8, 4);
            Rect in = viewportGet();
            EXPECT_TRUE(screenIs([&](int32_t x, int32_t y) {
                bool inside = x >= in.x0 && x < in.x1 && y >= in.y0 && y < in.y1;
                return inside ? meshCount(x - o[0], y - o[1]) : 0u;
            })) << "viewport " << v.x0 << "," << v.y0 << "," << v.x1 << "," << v.y1 << " origin " << o[0] << ","
                << o[1];
        }
}

// Per-vertex colours stay with their vertices whatever order the corners
// come in and however the viewport cuts the triangle: red grows to the right,
// green downwards, to within the fixed-point rounding.
TEST_F(TriangleDrawTest, RampColoursFollowTheirVertices) {
    brushClear(&defaultBrush);
    brushSetRenderer(atomIntern("ramp"));
    call(builtinRendSetPassColors,
         {intValue(1), intsValue({int32_t(0xFF000000), int32_t(0xFFFF0000), int32_t(0xFF00FF00)})});
    const int32_t corner[3][2] = {{0, 0}, {32, 0}, {0, 32}};
    const int32_t orders[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 0, 2}};
    const Rect viewports[] = {{0, 0, W, H}, {8, 5, 20, 30}};
    for (const Rect& v : viewports)
        for (const auto& order : orders) {
            screenOn(W, H, 0);
            viewportSet(v.x0, v.y0, v.x1, v.y1);
            int32_t xs[3], ys[3];
            for (int32_t k = 0; k < 3; k++) xs[k] = corner[order[k]][0], ys[k] = corner[order[k]][1];
            trianglesInt(IntArray{order, 3}, IntArray{xs, 3}, IntArray{ys, 3}, 3, 3);
            int32_t drawn = 0;
            for (int32_t y = 0; y < H; y++)
                for (int32_t x = 0; x < W; x++) {
                    uint32_t c = px(x, y);
                    if (!c) continue;
                    drawn++;
                    EXPECT_TRUE(x >= v.x0 && x < v.x1 && y >= v.y0 && y < v.y1);
                    int32_t red = int32_t(c >> 16 & 255), green = int32_t(c >> 8 & 255);
                    EXPECT_NEAR(red, 255 * x / 32, 2) << x << "," << y;
                    EXPECT_NEAR(green, 255 * y / 32, 2) << x << "," << y;
                    EXPECT_EQ(c >> 24, 255u);
                }
            EXPECT_GT(drawn, 50);
        }
}

TEST_F(TriangleDrawTest, FarVerticesDrawOnlyInside) {
    viewportSet(4, 4, 60, 40);
    const int32_t big = 1 << 20;
    tri(-big, -big, big, 10, -big, big);
    tri(big, -big, 30, 20, big, big);
    tri(INT32_MIN, 0, INT32_MAX, 5, 0, INT32_MAX);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            if (x < 4 || x >= 60 || y < 4 || y >= 40) {
                EXPECT_EQ(px(x, y), 0u) << x << "," << y;
            }
}

TEST_F(TriangleDrawTest, RowsCullingAndDegenerateTriangles) {
    // Rows 0 to 20 are walked; the tips at rows 0 and 20 are empty spans.
    tri(0, 0, 10, 10, 0, 20);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) {
        int32_t right = y <= 10 ? y : 20 - y;
        return x < right ? 1u : 0u;
    }));

    struct Case {
        float culling;
        bool clockwise;
        bool drawn;
    };
    const Case cases[] = {{1.0f, true, true}, {1.0f, false, false}, {-1.0f, true, false},
                          {-1.0f, false, true}, {0.0f, true, true}, {0.0f, false, true}};
    for (const Case& c : cases) {
        screenOn(W, H, 0);
        renderState.culling = c.culling;
        if (c.clockwise) tri(0, 0, 10, 0, 0, 10);
        else tri(0, 0, 0, 10, 10, 0);
        EXPECT_EQ(countOf(0) != W * H, c.drawn) << c.culling << " " << c.clockwise;
    }
    renderState.culling = 0.0f;
    screenOn(W, H, 0);
    tri(0, 5, 10, 5, 20, 5);  // a flat line
    EXPECT_EQ(countOf(0), W * H);
    // Float vertices within one row draw that row.
    float xs[] = {1.0f, 9.5f, 4.0f}, ys[] = {7.1f, 7.3f, 7.9f};
    trianglesFloat(IntArray{nullptr, 0}, FloatArray{xs, 3}, FloatArray{ys, 3}, 3, 3);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            if (px(x, y)) {
                EXPECT_EQ(y, 7);
            }
    EXPECT_NE(countOf(0), W * H);
}

TEST_F(TriangleDrawTest, ListsStripsAndRanges) {
    // Count 4 draws two triangles when the arrays hold six vertices, one
    // when they hold four.
    int32_t xs[] = {0, 4, 0, 20, 24, 20}, ys[] = {0, 0, 4, 0, 0, 4};
    trianglesInt(IntArray{nullptr, 0}, IntArray{xs, 6}, IntArray{ys, 6}, 4, 3);
    EXPECT_NE(px(20, 0), 0u);
    screenOn(W, H, 0);
    trianglesInt(IntArray{nullptr, 0}, IntArray{xs, 4}, IntArray{ys, 6}, 4, 3);
    EXPECT_NE(px(0, 0), 0u);
    EXPECT_EQ(px(20, 0), 0u);

    // A strip keeps its winding: with culling on, all four triangles of a
    // zigzag strip are drawn and cover the band once.
    screenOn(W, H, 0);
    call(builtinRendSetCoords, {intsValue({0, 0, 10, 10, 20, 20}), intsValue({0, 10, 0, 10, 0, 10})});
    renderState.culling = -1.0f;
    triangleStripIndex(4, IntArray{std::vector<int32_t>{0, 1, 2, 3, 4, 5}.data(), 6}, IntArray{nullptr, 0});
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x < 20 && y <= 10 ? 1u : 0u; }));
    screenOn(W, H, 0);
    triangleStripRange(0, 5);
    EXPECT_TRUE(screenIs([](int32_t x, int32_t y) { return x < 20 && y <= 10 ? 1u : 0u; }));
    // Indices outside the stream skip their triangles; a range past the
    // stream stops at its end.
    screenOn(W, H, 0);
    renderState.culling = 0.0f;
    tri(0, 0, 0, 10, 10, 0);
    std::vector<uint32_t> one = screen;
    screenOn(W, H, 0);
    call(builtinRendTrianglesIndex, {intValue(9), intsValue({0, 1, 2, 3, 99, 5, -4, 1, 2})});
    EXPECT_EQ(screen, one);
    screenOn(W, H, 0);
    trianglesRange(-2, INT32_MAX);
    EXPECT_NE(countOf(0), W * H);
}

TEST_F(TriangleDrawTest, SkipRowsDrawEveryOtherRowInsideTheClip) {
    skipSet(1);
    viewportSet(0, 3, W, 30);
    tri(2, 0, 40, 10, 2, 40);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            if (px(x, y)) {
                EXPECT_EQ(y % 2, 0) << y;
                EXPECT_TRUE(y >= 3 && y < 30) << y;
            }
    EXPECT_NE(countOf(0), W * H);
}

// Polygons are fans from the first vertex: convex, concave (seen whole from
// the first vertex) and self-touching outlines each draw every covered pixel
// once, in the polygon's colour; the current colour comes back afterwards.
TEST_F(TriangleDrawTest, PolygonsFillTheirFanOnce) {
    const std::vector<std::vector<float>> polygons = {
        {5, 1, 30, 8, 25, 30, 4, 22},
        {20, 2, 40, 20, 28, 20, 36, 40, 4, 40},
    };
    renderSetColor(0x55);
    for (const auto& p : polygons) {
        screenOn(W, H, 0);
        std::vector<float> v;
        for (size_t i = 0; i < p.size(); i += 2) v.insert(v.end(), {p[i], p[i + 1], 0.0f, 0.0f});
        int32_t n = int32_t(p.size() / 2);
        polygonDraw(VectorArray{v.data(), n}, n, 0x1234);
        // Off the vertex rows, where an edge running on from the top vertex
        // may end a pixel short of the next triangle's, nothing is drawn twice.
        int32_t drawn = 0;
        for (int32_t y = 0; y < H; y++) {
            bool vertexRow = false;
            for (size_t i = 1; i < p.size(); i += 2) vertexRow |= int32_t(p[i]) == y;
            for (int32_t x = 0; x < W; x++) {
                if (!vertexRow) {
                    EXPECT_LE(px(x, y), 1u) << x << "," << y;
                }
                drawn += px(x, y) != 0;
            }
        }
        EXPECT_GT(drawn, 100);
        EXPECT_EQ(renderGetColor(), 0x55u);
    }
    // Touching itself at (25, 25), the outline gives two lobes; the fan
    // draws both and nothing outside the polygon's box.
    screenOn(W, H, 0);
    float bow[] = {10, 10, 0, 0, 40, 10, 0, 0, 25, 25, 0, 0, 40, 40, 0, 0, 10, 40, 0, 0, 25, 25, 0, 0};
    polygonDraw(VectorArray{bow, 6}, 6, 0x1234);
    EXPECT_NE(px(25, 14), 0u);
    EXPECT_NE(px(25, 36), 0u);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            if (x < 10 || x >= 40 || y < 10 || y > 40) {
                EXPECT_EQ(px(x, y), 0u);
            }
    screenOn(W, H, 0);
    float two[] = {0, 0, 0, 0, 10, 10, 0, 0};
    polygonDraw(VectorArray{two, 2}, 2, 0x1234);
    EXPECT_EQ(countOf(0), W * H);
    // A count past the vertices draws what they hold.
    call(builtinRendPolygon, {intValue(50), floatsValue({0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0}), intValue(3)});
    EXPECT_NE(countOf(0), W * H);
}

// Areas keep one span per covered stretch: the later colour wins where
// triangles overlap, equal colours merge, and filling writes each pixel once.
TEST_F(TriangleDrawTest, AreasPaintLaterColoursOverEarlierOnes) {
    brushClear(&defaultBrush);
    Area* area = areaCreate(0);
    areaSetCurrent(area);
    renderSetColor(0x11);
    tri(0, 0, 20, 0, 0, 20);
    renderSetColor(0x22);
    tri(10, 0, 30, 0, 10, 20);
    renderSetColor(0x33);
    tri(40, 0, 50, 0, 40, 10);
    tri(50, 0, 50, 10, 40, 10);
    EXPECT_EQ(countOf(0), W * H);  // nothing drawn while collecting
    int32_t spans = 0;
    for (AreaSpan* s = area->rows[5]; s; s = s->next) spans++;
    EXPECT_EQ(spans, 3);  // 0x11, 0x22, and the merged 0x33
    areaSetCurrent(nullptr);
    areaFill(area);
    EXPECT_EQ(px(5, 2), 0x11u);
    EXPECT_EQ(px(12, 2), 0x22u);
    EXPECT_EQ(px(45, 5), 0x33u);
    // Cleared, nothing is left to fill.
    screenOn(W, H, 0);
    areaClear(area);
    areaFill(area);
    EXPECT_EQ(countOf(0), W * H);
    areaFree(area);
}

TEST_F(TriangleDrawTest, AreasFillInsideTheTargetTheyAreFilledOn) {
    brushClear(&defaultBrush);
    Area* area = areaCreate(2);
    EXPECT_EQ(area->rowCount, H * 4);
    areaSetCurrent(area);
    renderSetColor(0x44);
    tri(0, 0, W * 2, 0, 0, H * 4);  // rows and x beyond the target are clipped
    areaSetCurrent(nullptr);
    Texture* small = textureCreate(8, 8, atomIntern("small"), nullptr);
    renderSetTarget(small);
    areaFill(area);
    EXPECT_EQ(small->bitmap.pixels[0], 0x44u);
    EXPECT_EQ(small->bitmap.pixels[63], 0x44u);
    renderSetTarget(nullptr);
    areaFill(area);
    EXPECT_EQ(px(0, H - 1), 0x44u);  // area row 4 (H - 1) + 3 is target row H - 1
    areaFree(area);
    EXPECT_EQ(areaCreate(100)->n, 4);
    EXPECT_EQ(areaCreate(-3)->n, 0);
}

// Object arguments are taken only of their own kind.
TEST_F(TriangleDrawTest, AreaAndBrushArgumentsAreKindTested) {
    Texture* t = textureCreate(4, 4, atomIntern("t"), nullptr);
    Value texture = instanceValue(t->handle);
    Area* area = areaCreate(0);
    renderState.currentArea = area;
    BuiltinHandler setArea = scriptProviderBuiltin("rendSetArea");
    BuiltinHandler setBrush = scriptProviderBuiltin("rendSetBrush");
    BuiltinHandler copy = scriptProviderBuiltin("rendBrushCopy");
    ASSERT_TRUE(setArea && setBrush && copy);
    call(setArea, {texture});
    EXPECT_EQ(renderState.currentArea, nullptr);
    call(setArea, {instanceValue(area->handle)});
    EXPECT_EQ(renderState.currentArea, area);
    objectDestroyByKind(area->handle);
    EXPECT_EQ(renderState.currentArea, nullptr);
    call(setBrush, {texture});
    EXPECT_EQ(brushCurrent(), &defaultBrush);
    call(copy, {texture, instanceValue(0)});
    EXPECT_EQ(t->bitmap.width, 4);
}

}  // namespace
