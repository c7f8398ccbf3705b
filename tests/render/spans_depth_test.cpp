#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/startup.h"
#include "render/brush.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"
#include "render/spans_test.h"
#include "render/texture.h"

namespace {

bool passesByRule(int test, uint32_t stored, uint32_t incoming) {
    switch (test) {
    case 1: return stored < incoming;
    case 2: return stored <= incoming;
    case 3: return stored == incoming;
    case 4: return stored > incoming;
    case 5: return stored >= incoming;
    case 6: return stored != incoming;
    default: return true;
    }
}

enum class Incoming { texture, flat, interp, row };

struct TestTable {
    const char* name;
    const SpanTestTable& table;
    Incoming incoming;
    bool writes;
};

const TestTable kTables[] = {
    {"texture", testTableTexture, Incoming::texture, false},
    {"flat", testTableFlat, Incoming::flat, false},
    {"interp", testTableInterp, Incoming::interp, false},
    {"row", testTableRow, Incoming::row, false},
    {"flat write", testTableFlatWrite, Incoming::flat, true},
    {"interp write", testTableInterpWrite, Incoming::interp, true},
};

// Depths near each other (so that ties occur) and near the unsigned ends.
uint32_t randomDepth(std::mt19937& rng) {
    switch (rng() % 4) {
    case 0: return 0xFFFFFFF0u + rng() % 16;
    case 1: return rng();
    default: return rng() % 8;
    }
}

// The incoming values of one span, with the source that produces them.
struct DepthCase {
    SpanSource src{};
    std::vector<uint32_t> row;
    std::vector<uint32_t> incoming;
};

DepthCase makeDepths(Incoming kind, int32_t n, std::mt19937& rng) {
    DepthCase dc;
    dc.row.resize(n);
    dc.incoming.resize(n);
    for (uint32_t& w : dc.row) w = randomDepth(rng);
    dc.src.pixels = dc.row.data();
    dc.src.flatValue = randomDepth(rng);
    dc.src.value[0] = int32_t(randomDepth(rng));
    dc.src.step[0] = int32_t(rng() % 5) - 2;
    uint32_t v = uint32_t(dc.src.value[0]);
    for (int32_t i = 0; i < n; i++) {
        switch (kind) {
        case Incoming::texture: dc.incoming[i] = dc.row[i] + dc.src.flatValue; break;  // wraps
        case Incoming::flat: dc.incoming[i] = dc.src.flatValue; break;
        case Incoming::row: dc.incoming[i] = dc.row[i]; break;
        case Incoming::interp:
            dc.incoming[i] = v;
            v += uint32_t(dc.src.step[0]);
            break;
        }
    }
    return dc;
}

// Every comparison of every test table: a byte stays set only where it was
// set and the unsigned comparison "stored OP incoming" holds; the writing
// tables store the incoming value exactly there.
TEST(TestSpans, EveryTableEntryComparesStoredWithIncoming) {
    std::mt19937 rng(77);
    for (const TestTable& t : kTables) {
        EXPECT_EQ(t.table[0], &spanNoop) << t.name;
        for (int test = 1; test < kTestCount; test++) {
            SCOPED_TRACE(std::string(t.name) + " test " + std::to_string(test));
            ASSERT_NE(t.table[test], nullptr);
            for (int trial = 0; trial < 30; trial++) {
                int32_t n = 1 + int32_t(rng() % 29);
                DepthCase dc = makeDepths(t.incoming, n, rng);
                std::vector<uint32_t> stored(n), wantStored(n);
                std::vector<uint8_t> bytes(n), wantBytes(n);
                for (int32_t i = 0; i < n; i++) {
                    stored[i] = rng() % 3 ? randomDepth(rng) : dc.incoming[i];
                    bytes[i] = rng() % 5 ? 1 : 0;
                    bool pass = bytes[i] && passesByRule(test, stored[i], dc.incoming[i]);
                    wantBytes[i] = pass ? 1 : 0;
                    wantStored[i] = t.writes && pass ? dc.incoming[i] : stored[i];
                }
                SpanContext ctx{};
                ctx.testRow = stored.data();
                ctx.testBytes = bytes.data();
                t.table[test](&ctx, &dc.src, n);
                ASSERT_EQ(bytes, wantBytes);
                ASSERT_EQ(stored, wantStored);
            }
        }
    }
}

TEST(TestSpans, WorkedComparisons) {
    struct Case {
        int test;
        uint32_t stored, incoming;
        uint8_t want;
    } cases[] = {
        {1, 5, 7, 1},           {1, 7, 7, 0},          {2, 7, 7, 1},
        {1, 0xFFFFFFFFu, 0, 0}, {1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0},  // unsigned: nothing is above -1
        {5, 0xFFFFFFFFu, 0, 1}, {5, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
        {3, 9, 9, 1},           {4, 9, 8, 1},          {6, 9, 9, 0},
    };
    for (const Case& c : cases) {
        uint32_t stored = c.stored;
        uint8_t byte = 1;
        SpanSource src{};
        src.flatValue = c.incoming;
        SpanContext ctx{};
        ctx.testRow = &stored;
        ctx.testBytes = &byte;
        testTableFlat[c.test](&ctx, &src, 1);
        EXPECT_EQ(byte, c.want) << c.test << " " << c.stored << " " << c.incoming;
    }
}

// An interpolated depth from 0 by 2 under "less_equal" against 0, 3, 3, 7
// passes at pixels 0 and 2; a test texture word -1 plus depth 2 is 1.
TEST(TestSpans, InterpolatedAndTextureIncoming) {
    uint32_t stored[4] = {0, 3, 3, 7};
    uint8_t bytes[4] = {1, 1, 1, 1};
    SpanSource src{};
    src.step[0] = 2;
    SpanContext ctx{};
    ctx.testRow = stored;
    ctx.testBytes = bytes;
    testTableInterp[2](&ctx, &src, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(src.value[0], 8);

    uint32_t texture = 0xFFFFFFFFu, depth = 0;
    src.pixels = &texture;
    src.flatValue = 2;
    ctx.testRow = &depth;
    depthWriteTexture(&ctx, &src, 1);
    EXPECT_EQ(depth, 1u);
}

TEST(TestSpans, DepthWritesStoreEveryPixel) {
    std::vector<uint32_t> stored(20, 77), texture(20);
    for (int i = 0; i < 20; i++) texture[i] = uint32_t(i) * 10;
    SpanSource src{};
    src.flatValue = 3;
    src.pixels = texture.data();
    src.value[0] = 100;
    src.step[0] = -1;
    SpanContext ctx{};
    ctx.testRow = stored.data();
    depthWriteFlat(&ctx, &src, 20);
    EXPECT_EQ(stored, std::vector<uint32_t>(20, 3));
    depthWriteTexture(&ctx, &src, 20);
    for (int i = 0; i < 20; i++) EXPECT_EQ(stored[i], uint32_t(i) * 10 + 3);
    depthWriteInterp(&ctx, &src, 20);
    for (int i = 0; i < 20; i++) EXPECT_EQ(stored[i], uint32_t(100 - i));
}

// Test renderer "fill" with "less" and test write: the incoming depths (test
// texture word + flat depth) decide which pixels are coloured, and only those
// pixels store their depth. The scratch row comes and goes with the span.
TEST(TestSpans, TestTextureWriteCompositeColoursAndStoresPassingPixels) {
    const int32_t n = 6;
    uint32_t testTexture[n] = {0, 1, 2, 3, 4, 0xFFFFFFFFu};
    uint32_t stored[n] = {5, 5, 5, 5, 5, 5};
    uint32_t target[n] = {0, 0, 0, 0, 0, 0};
    uint8_t bytes[n] = {1, 1, 1, 1, 1, 1};

    SpanSource colourSource{};
    colourSource.flatValue = 0xFF336699u;
    PixelOp colour{spanTableFlatMasked[1], &colourSource, nullptr, nullptr};
    PixelOp compare{testTableRow[spanTestLess], nullptr, nullptr, nullptr};
    SpanSource testSource{};
    testSource.pixels = testTexture;
    testSource.flatValue = 4;  // incoming 4, 5, 6, 7, 8, 3
    PixelOp composite{spanTestTextureWrite, &testSource, &compare, &colour};

    SpanContext ctx{};
    ctx.destination = target;
    ctx.testRow = stored;
    ctx.testBytes = bytes;
    testSource.currentOp = &composite;
    composite.span(&ctx, &testSource, n);

    EXPECT_EQ(std::vector<uint32_t>(target, target + n),
              (std::vector<uint32_t>{0, 0, 0xFF336699u, 0xFF336699u, 0xFF336699u, 0}));
    EXPECT_EQ(std::vector<uint32_t>(stored, stored + n), (std::vector<uint32_t>{5, 5, 6, 7, 8, 5}));
    EXPECT_EQ(ctx.destination, target);
    EXPECT_EQ(ctx.testRow, stored);
    EXPECT_EQ(ctx.scratchRow, nullptr);
    EXPECT_EQ(testSource.pixels, testTexture);
    EXPECT_EQ(testSource.currentOp, &composite);
}


// Depth-tested rectangles through the current brush, pixel by pixel against
// a plain depth-buffer model, for each test renderer: flat depth (none),
// test texture plus depth ("fill", through the test-write composite) and
// interpolated depth ("ramp"). Rectangles carry their depth in the pass's z
// offset; the test texture is all zero, so every renderer sees the same
// incoming values.
class DepthRects : public ::testing::Test {
protected:
    static constexpr int32_t kW = 12, kH = 9;
    std::vector<uint32_t> screen = std::vector<uint32_t>(kW * kH, 0);
    Texture* depth = nullptr;
    Texture* zeros = nullptr;

    void SetUp() override {
        coreStartup();
        renderStartup();
        renderGlobals.screenTarget = TargetView{screen.data(), kW * 4, kW, kH};
        renderSetTarget(nullptr);
        depth = textureCreate(kH, kW, atomIntern("depth"), nullptr);
        zeros = textureCreate(kH, kW, atomIntern("zeros"), nullptr);
        ASSERT_TRUE(depth && zeros);
        renderSetTestTarget(depth);
    }
    void TearDown() override {
        renderSetTestTarget(nullptr);
        renderShutdown();
    }
};

struct DepthDraw {
    int32_t x0, y0, x1, y1;
    uint32_t colour;
    uint32_t z;
    const char* test;  // keyword, "" for none
    bool write;
};

TEST_F(DepthRects, OverlappingRectanglesMatchADepthBufferModel) {
    const DepthDraw draws[] = {
        {1, 1, 7, 6, 0xFFFF0000u, 10, "less", true},       // on the cleared buffer: drawn, depth 10
        {4, 3, 11, 9, 0xFF0000FFu, 5, "less", true},       // behind the first where they overlap
        {0, 0, 12, 9, 0xFF00FF00u, 7, "less", false},      // wherever the stored depth is below 7
        {3, 2, 9, 8, 0xFFFFFFFFu, 10, "equal", true},      // only over the first rectangle's pixels
        {-3, -2, 5, 4, 0xFF808080u, 5, "greater_equal", true},  // where stored >= 5, clipped
        {6, 0, 12, 4, 0xFF123456u, 3, "", true},           // no test: drawn, depth 3
        {2, 5, 10, 7, 0xFF654321u, 4, "not_equal", true},
    };
    for (const char* renderer : {"none", "fill", "ramp"}) {
        SCOPED_TRACE(renderer);
        std::fill(screen.begin(), screen.end(), 0u);
        std::fill(depth->bitmap.pixels, depth->bitmap.pixels + kW * kH, 0u);
        std::vector<uint32_t> wantColour(kW * kH, 0), wantDepth(kW * kH, 0);
        for (const DepthDraw& d : draws) {
            brushSetRenderer(atomIntern("fill"));
            brushSetTest(d.test[0] ? atomIntern(d.test) : Atom(0));
            brushSetTestRenderer(atomIntern(renderer));
            brushSetWrite(d.write ? 1 : 0, atomIntern("test"));
            renderSetColor(d.colour);
            passSetTestTexture(0, zeros);
            passGet(0)->zOffset = int32_t(d.z);
            brushDrawRect(d.x0, d.y0, d.x1, d.y1, 0, 1, 2);
            for (int32_t y = std::max(d.y0, 0); y < std::min(d.y1, kH); y++) {
                for (int32_t x = std::max(d.x0, 0); x < std::min(d.x1, kW); x++) {
                    uint32_t& stored = wantDepth[y * kW + x];
                    std::string t = d.test;
                    bool pass = t.empty() || (t == "less" && stored < d.z) || (t == "equal" && stored == d.z) ||
                                (t == "greater_equal" && stored >= d.z) || (t == "not_equal" && stored != d.z);
                    if (!pass) continue;
                    wantColour[y * kW + x] = d.colour;
                    if (d.write) stored = d.z;
                }
            }
            ASSERT_EQ(screen, wantColour) << d.colour;
            ASSERT_EQ(std::vector<uint32_t>(depth->bitmap.pixels, depth->bitmap.pixels + kW * kH), wantDepth);
        }
        brushClear(brushCurrent());
    }
}

// A brush that tests draws nothing, and writes no depth, without a test
// target at least as large as the target.
TEST_F(DepthRects, NoDrawingWithoutALargeEnoughTestTarget) {
    Texture* small = textureCreate(kH - 1, kW, atomIntern("small"), nullptr);
    ASSERT_TRUE(small);
    renderSetTestTarget(small);
    brushSetRenderer(atomIntern("fill"));
    brushSetTest(atomIntern("less"));
    brushSetWrite(1, atomIntern("test"));
    renderSetColor(0xFFFFFFFFu);
    passGet(0)->zOffset = 1;
    brushDrawRect(0, 0, kW, kH, 0, 1, 2);
    EXPECT_EQ(screen, std::vector<uint32_t>(kW * kH, 0));
    EXPECT_EQ(std::count(small->bitmap.pixels, small->bitmap.pixels + kW * (kH - 1), 0u), kW * (kH - 1));
    renderSetTestTarget(depth);
    brushClear(brushCurrent());
}

}  // namespace
