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
    SpanFunction* tables[] = {spanTableScanline,       spanTableFlat,        spanTableRamp,
                              spanTableTexture,        spanTableTextureWrap, spanTableScanlineMasked,
                              spanTableFlatMasked,     spanTableRampMasked,  spanTableTextureMasked,
                              spanTableTextureWrapMasked, testTableTexture,  testTableFlat,
                              testTableInterp,         testTableRow,         testTableFlatWrite,
                              testTableInterpWrite,    spanTablePointColours, spanTablePointColour};
    for (SpanFunction* t : tables) EXPECT_EQ(t[0], &spanNoop);
}
