#include <gtest/gtest.h>

#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"
#include "render/spans_blend.h"
#include "render/texture.h"

// Entry 0 of every table does nothing; compilation relies on it.
TEST(SpanTables, EntryZeroIsNoop) {
    const SpanFunction* tables[] = {
        spanTableScanline.data(), spanTableFlat.data(), spanTableRamp.data(), spanTableTexture.data(),
        spanTableTextureWrap.data(), spanTableScanlineMasked.data(), spanTableFlatMasked.data(),
        spanTableRampMasked.data(), spanTableTextureMasked.data(), spanTableTextureWrapMasked.data(),
        testTableTexture.data(), testTableFlat.data(), testTableInterp.data(), testTableRow.data(),
        testTableFlatWrite.data(), testTableInterpWrite.data(), spanTablePointColours.data(),
        spanTablePointColour.data()};
    for (const SpanFunction* t : tables) EXPECT_EQ(t[0], &spanNoop);
}

static_assert(std::is_const_v<decltype(spanTableFlat)> && std::is_const_v<decltype(testTableRow)>);

void standIn(SpanContext*, SpanSource*, int32_t) {}

// A test's stand-in answers for its one entry (null too) until cleared;
// setting it again replaces it; indices out of range and a full seam refuse.
TEST(SpanTables, StandInsAnswerForTheirEntryUntilCleared) {
    ASSERT_TRUE(spanOverride(spanTableFlat, 2, standIn));
    ASSERT_TRUE(spanOverride(spanTableScanline, 3, nullptr));
    EXPECT_EQ(spanPick(spanTableFlat, 2), &standIn);
    EXPECT_EQ(spanPick(spanTableScanline, 3), nullptr);
    EXPECT_EQ(spanPick(spanTableFlat, 3), spanTableFlat[3]);
    EXPECT_EQ(spanPick(spanTableFlatMasked, 2), spanTableFlatMasked[2]);
    EXPECT_EQ(spanPick(testTableFlat, 2), testTableFlat[2]);
    ASSERT_TRUE(spanOverride(spanTableFlat, 2, spanNoop));
    EXPECT_EQ(spanPick(spanTableFlat, 2), &spanNoop);
    EXPECT_FALSE(spanOverride(spanTableFlat, kBlendCount, standIn));
    EXPECT_FALSE(spanOverride(testTableFlat, -1, standIn));
    spanOverridesClear();
    EXPECT_EQ(spanPick(spanTableFlat, 2), spanTableFlat[2]);
    EXPECT_EQ(spanPick(spanTableScanline, 3), spanTableScanline[3]);

    int32_t taken = 0;
    for (int32_t i = 0; i < kBlendCount; i++) taken += spanOverride(spanTableRamp, i, standIn);
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, kBlendCount);
    for (int32_t i = 0; i < kBlendCount; i++)
        EXPECT_EQ(spanPick(spanTableRamp, i), i < taken ? &standIn : spanTableRamp[i]);
    spanOverridesClear();
}

// Copy, "add", "sub", "mul" and "alpha" have a fast form with a scalar twin
// of its own (but for the masked flat copy); every twin and every other entry
// is its own twin.
TEST(SpanTables, ScalarTwinsOfFastForms) {
    const SpanBlendTable* tables[] = {&spanTableScanline,       &spanTableFlat,        &spanTableRamp,
                                      &spanTableTexture,        &spanTableTextureWrap, &spanTableScanlineMasked,
                                      &spanTableFlatMasked,     &spanTableRampMasked,  &spanTableTextureMasked,
                                      &spanTableTextureWrapMasked};
    for (size_t k = 0; k < std::size(tables); k++)
        for (int32_t mode = 0; mode < kBlendCount; mode++) {
            SpanFunction f = (*tables[k])[mode], twin = spanBlendScalarTwin(f);
            bool fast = mode >= spanBlendCopy && mode <= spanBlendAlpha &&
                        !(tables[k] == &spanTableFlatMasked && mode == spanBlendCopy);
            EXPECT_EQ(twin != f, fast) << "table " << k << " blend " << mode;
            EXPECT_EQ(spanBlendScalarTwin(twin), twin);
        }
}
