#pragma once
// The span interface between the rasteriser and the pixel pipeline. A
// primitive is cut into horizontal spans; each span goes through one call of
// a SpanFunction with the renderer's one SpanContext, a pass instance
// (SpanSource) and the pixel count. Span functions come from fixed tables
// indexed by blend index (17 entries) or test index (7 entries); an entry is
// a function, spanNoop, or null (empty: compilation falls back to a
// composite).
#include <cstddef>
#include <cstdint>

#include "render/target_view.h"

struct SpanSource;
struct SpanContext;

using SpanFunction = void (*)(SpanContext* context, SpanSource* source, int32_t n);

// Brush mode bits, written by compilation and copied into the context.
constexpr uint8_t modeColour = 1;   // a colour chain writes the target
constexpr uint8_t modeTest = 2;     // a test chain exists
constexpr uint8_t modeCompare = 4;  // the test compares: masked colour spans, test bytes per span

struct SpanContext {
    union {
        uint32_t* destination;           // target word under the span's first pixel
        uint32_t** destinationPointers;  // pointer spans: n addresses of target words
    };
    uint32_t* testRow;     // test target word under the span's first pixel
    uint32_t* scratchRow;  // n words for the test-write composite
    uint8_t* testBytes;    // one per pixel: nonzero = passed the test
    int32_t x, y;          // target coordinates of the span start
    int32_t xStep;         // change of the span start x per row, whole pixels
    int32_t yStep;         // skip rows + 1
    int32_t targetWidth, targetHeight;
    ptrdiff_t destinationRowAdvance;  // destinationStride + 4 x xStep
    ptrdiff_t destinationStride;      // target pitch x yStep
    ptrdiff_t testRowAdvance;         // testStride + 4 x xStep
    ptrdiff_t testStride;             // test target pitch x yStep
    uint8_t modeBits;
    TargetView currentTarget;
    TargetView testTarget;
};

// One operation of a compiled chain: a leaf span function with its source,
// or an inner operation sequencing, compositing or tiling its children.
struct PixelOp {
    SpanFunction span;
    SpanSource* source;  // owned; none for blend leaves fed by a composite
    PixelOp* childA;     // owned
    PixelOp* childB;     // owned
};

constexpr int32_t kBlendCount = 17;  // 0 none, 1 copy, 2 "add" ... 16 "posterize"
constexpr int32_t kTestCount = 7;    // 0 none, 1 "less" ... 6 "not_equal"

void spanNoop(SpanContext* context, SpanSource* source, int32_t n);

// Blend tables by source kind, each with its masked twin (pixels whose test
// byte is 0 are left alone).
extern SpanFunction spanTableScanline[kBlendCount];  // source row words (pixel pointer)
extern SpanFunction spanTableFlat[kBlendCount];      // the source's flat value
extern SpanFunction spanTableRamp[kBlendCount];      // colour ramp over channels 0..3
extern SpanFunction spanTableTexture[kBlendCount];   // sampler(source, ch0 >> 10, ch1 >> 10)
extern SpanFunction spanTableTextureWrap[kBlendCount];  // masks read directly, no sampler call
extern SpanFunction spanTableScanlineMasked[kBlendCount];
extern SpanFunction spanTableFlatMasked[kBlendCount];
extern SpanFunction spanTableRampMasked[kBlendCount];
extern SpanFunction spanTableTextureMasked[kBlendCount];
extern SpanFunction spanTableTextureWrapMasked[kBlendCount];

// Test tables (stored OP incoming, unsigned); the Write forms store the
// incoming value where the pixel passes.
extern SpanFunction testTableTexture[kTestCount];  // test texture word + flat depth
extern SpanFunction testTableFlat[kTestCount];     // flat depth
extern SpanFunction testTableInterp[kTestCount];   // interpolated depth (channel 0)
extern SpanFunction testTableRow[kTestCount];      // word of the source's row
extern SpanFunction testTableFlatWrite[kTestCount];
extern SpanFunction testTableInterpWrite[kTestCount];

// Depth writes without comparison.
void depthWriteFlat(SpanContext* context, SpanSource* source, int32_t n);
void depthWriteTexture(SpanContext* context, SpanSource* source, int32_t n);
void depthWriteInterp(SpanContext* context, SpanSource* source, int32_t n);

// Pointer-destination spans: the context's destinationPointers lists n
// target words; the source's pixel pointer holds n colours (PointColours) or
// its flat value is the one colour (PointColour).
extern SpanFunction spanTablePointColours[kBlendCount];
extern SpanFunction spanTablePointColour[kBlendCount];

// The inner operations of a chain; the source handed in is the operation's
// own (its current operation names the operation being run).
void spanSequence(SpanContext* context, SpanSource* source, int32_t n);
void spanComposite(SpanContext* context, SpanSource* source, int32_t n);
void spanTile(SpanContext* context, SpanSource* source, int32_t n);
void spanTestTextureWrite(SpanContext* context, SpanSource* source, int32_t n);

// Every pixel of the view := colour, ignoring viewport and brush.
void targetFill(const TargetView& view, uint32_t colour);

// Section start of a span context: x, y and the row strides; dx is the
// section's x step.
void spanContextBeginRow(SpanContext* context, int32_t x, int32_t y);
void spanContextSetXStep(SpanContext* context, int32_t dx);
// One drawn row on: y += yStep, x += xStep (+1 on a carry), pointers by
// their row advances (+4 on a carry).
void spanContextAdvance(SpanContext* context, bool carry);
