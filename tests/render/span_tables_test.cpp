#include <gtest/gtest.h>

#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"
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
