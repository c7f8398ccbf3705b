/*
 * Drives the script's render calls for passes and vertex coordinates and reads the result back
 * through the pass table and renderState.globalStream. Script pass numbers start at 1 while
 * passLookup and passGet count from 0, so what is set for pass 10 is found at 9. Arrays handed to
 * a call are temporaries that tempReset lets go, so the stream and the passes need shares of their
 * own to outlast it.
 */
#include "script/temporaries.h"
#include "render_test_support.h"

using namespace renderTest;

namespace {

class PassTest : public RenderFixture {
protected:
    void sharedRound();
};

TEST_F(PassTest, TableGrowsClearedAndIsCapped) {
    call(builtinRendSetPassParams, {intValue(10), floatsValue({1, 2})});
    EXPECT_EQ(passCount(), 10);
    EXPECT_EQ(passLookup(9)->frame, -1);
    EXPECT_EQ(passLookup(9)->attributes.count, 1);
    call(builtinRendSetPassParams, {intValue(0), floatsValue({3, 4})});
    // Numbers below 1 fall to the first pass: -7 replaces what 0 set, and four floats make two
    // attribute pairs.
    call(builtinRendSetPassParams, {intValue(-7), floatsValue({3, 4, 5, 6})});
    EXPECT_EQ(passLookup(0)->attributes.count, 2);
    // A number far past the cap is ignored rather than growing the table, so the count stays 10.
    call(builtinRendSetPassParams, {intValue(1000000), floatsValue({1, 2})});
    call(builtinRendSetPassColors, {intValue(INT32_MIN), intsValue({1})});
    EXPECT_EQ(passCount(), 10);
    EXPECT_EQ(passGet(kMaxPasses), nullptr);
    EXPECT_NE(passGet(kMaxPasses - 1), nullptr);
    // Out of the table: the cleared pass, and the table stays as it is.
    EXPECT_EQ(passLookup(5000)->frame, -1);
    EXPECT_EQ(passLookup(-1)->colour, 0u);
}

TEST_F(PassTest, CoordinateStreams) {
    VertexStream& g = renderState.globalStream;
    struct Case {
        const char* label;
        std::vector<Value> args;
        int32_t count;
    };
    Value i5 = intsValue({1, 2, 3, 4, 5}), i3 = intsValue({7, 8, 9}), f7 = floatsValue({1, 2, 3, 4, 5, 6, 7});
    Value f2 = floatsValue({0.5f, 1.5f}), f3 = floatsValue({1, 2, 3});
    // The shortest array sets the count. A lone float array is read as x y pairs, so seven floats
    // give three vertices and the last float is left over.
    const Case cases[] = {
        {"ints of 5 and 3", {i5, i3}, 3},
        {"ints x y z", {i5, i3, i5}, 3},
        {"float pairs", {f7}, 3},
        {"floats x y", {f3, f2}, 2},
        {"floats x y z", {f3, f3, f2}, 2},
    };
    for (const Case& c : cases) {
        CallRecord r{};
        SharedArray<Value>* a = tempValueArray(int32_t(c.args.size()));
        for (size_t i = 0; i < c.args.size(); i++) a->data[i] = c.args[i];
        r.args = *a;
        builtinRendSetCoords(&r);
        EXPECT_EQ(g.count, c.count) << c.label;
    }
    // Ints with a floats third argument change nothing.
    call(builtinRendSetCoords, {i5, i5, f3});
    // Still 2 from the last case; accepting the call would have given 3.
    EXPECT_EQ(g.count, 2);

    call(builtinRendSetCoords, {i5, i3, i5});
    VertexPosition p;
    ASSERT_TRUE(vertexStreamFetchPosition(&g, 1, &p));
    // x and y carry 10 fraction bits, so integer 2 becomes 2048, the same as float 2 further down.
    EXPECT_EQ(p.x, 2 << 10);
    EXPECT_EQ(p.y, 8 << 10);
    EXPECT_EQ(p.z, 2);  // integer z is already 16.16
    EXPECT_FALSE(vertexStreamFetchPosition(&g, 3, &p));
    EXPECT_FALSE(vertexStreamFetchPosition(&g, -1, &p));
    call(builtinRendSetCoords, {f3, f3, f2});
    ASSERT_TRUE(vertexStreamFetchPosition(&g, 1, &p));
    EXPECT_EQ(p.x, 2048);
    EXPECT_EQ(p.z, 98304);  // float z times 65536
    Vector4 at = vertexStreamFetchAttribute(&g, 1);
    EXPECT_EQ(at.z, 1.5f);
    Vector4 past = vertexStreamFetchAttribute(&g, 2);
    EXPECT_EQ(past.x, 0.0f);
    EXPECT_EQ(vertexStreamFetchAttribute(&g, -1).y, 0.0f);
    call(builtinRendClearCoords, {});
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.positionFetch, nullptr);
}

// The stream and pass colours keep a share of the script's arrays: once the
// script's own values are gone the renderer still reads what it was given.
TEST_F(PassTest, StreamsHoldSharesOfScriptArrays) {
    for (int32_t round = 0; round < 2; round++) {
        int32_t before = memLiveBlockCount();
        sharedRound();
        // The temporaries' pools grow on the first round only.
        if (round == 1) {
            EXPECT_EQ(memLiveBlockCount(), before);
        }
    }
}

// Must return with nothing still held, so that the caller can compare live block counts: clearing
// the stream and the pass gives up their shares, and the last tempReset those of the temporaries.
void PassTest::sharedRound() {
    call(builtinRendSetCoords, {intsValue({5, 6}), intsValue({7, 8})});
    call(builtinRendSetPassColors, {intValue(2), intsValue({int32_t(0xff00ff00), 2})});
    tempReset();
    VertexPosition p;
    ASSERT_TRUE(vertexStreamFetchPosition(&renderState.globalStream, 1, &p));
    EXPECT_EQ(p.x, 6 << 10);
    EXPECT_EQ(p.y, 8 << 10);
    EXPECT_EQ(passVertexColour(passLookup(1), 0), 0xff00ff00u);
    EXPECT_EQ(passVertexColour(passLookup(1), -1), 0u);
    // Float channels run to 255, not 1: the alpha byte 0xff reads as 255.
    EXPECT_EQ(passVertexColourFloats(passLookup(1), 0).w, 255.0f);
    // Replacing and clearing release them.
    call(builtinRendClearCoords, {});
    passClear(passGet(1));
    tempReset();
}

}  // namespace
