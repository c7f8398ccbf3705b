// Storage of the span tables. The blend, test and pointer span functions
// (spans_blend.cpp, spans_test.cpp, spans_pointer.cpp) fill these entries;
// until an entry has its function it does nothing (spanNoop) or, for the
// fallback entries, is empty (null).
#include "render/span.h"

#define NOOP17                                                                                               \
    {spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, \
     spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop}
#define NOOP7 {spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop, spanNoop}

SpanFunction spanTableScanline[kBlendCount] = NOOP17;
SpanFunction spanTableFlat[kBlendCount] = NOOP17;
SpanFunction spanTableRamp[kBlendCount] = NOOP17;
SpanFunction spanTableTexture[kBlendCount] = NOOP17;
SpanFunction spanTableTextureWrap[kBlendCount] = NOOP17;
SpanFunction spanTableScanlineMasked[kBlendCount] = NOOP17;
SpanFunction spanTableFlatMasked[kBlendCount] = NOOP17;
SpanFunction spanTableRampMasked[kBlendCount] = NOOP17;
SpanFunction spanTableTextureMasked[kBlendCount] = NOOP17;
SpanFunction spanTableTextureWrapMasked[kBlendCount] = NOOP17;

SpanFunction testTableTexture[kTestCount] = NOOP7;
SpanFunction testTableFlat[kTestCount] = NOOP7;
SpanFunction testTableInterp[kTestCount] = NOOP7;
SpanFunction testTableRow[kTestCount] = NOOP7;
SpanFunction testTableFlatWrite[kTestCount] = NOOP7;
SpanFunction testTableInterpWrite[kTestCount] = NOOP7;

SpanFunction spanTablePointColours[kBlendCount] = NOOP17;
SpanFunction spanTablePointColour[kBlendCount] = NOOP17;

// Placeholders until the test spans define the depth writes (remove them then).
void depthWriteFlat(SpanContext*, SpanSource*, int32_t) {}
void depthWriteTexture(SpanContext*, SpanSource*, int32_t) {}
void depthWriteInterp(SpanContext*, SpanSource*, int32_t) {}
