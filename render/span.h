#pragma once
// The span interface between the rasteriser and the pixel pipeline. A
// primitive is cut into horizontal spans; each span goes through one call of
// a SpanFunction with the renderer's one SpanContext, a pass instance
// (SpanSource) and the pixel count. Span functions come from constant tables
// indexed by blend index (17 entries) or test index (7 entries); an entry is
// a function, spanNoop, or null (empty: compilation falls back to a
// composite).
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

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

using SpanBlendTable = std::array<SpanFunction, kBlendCount>;
using SpanTestTable = std::array<SpanFunction, kTestCount>;

// A table of N entries, entry i being entry(std::integral_constant<int32_t, i>).
template <int32_t N, class Entry, int32_t... I>
constexpr std::array<SpanFunction, N> spanTableFrom(Entry entry, std::integer_sequence<int32_t, I...>) {
    return {entry(std::integral_constant<int32_t, I>())...};
}
template <int32_t N, class Entry>
constexpr std::array<SpanFunction, N> spanTableFrom(Entry entry) {
    return spanTableFrom<N>(entry, std::make_integer_sequence<int32_t, N>());
}

// Blend tables by source kind, each with its masked twin (pixels whose test
// byte is 0 are left alone).
extern const SpanBlendTable spanTableScanline;  // source row words (pixel pointer)
extern const SpanBlendTable spanTableFlat;      // the source's flat value
extern const SpanBlendTable spanTableRamp;      // colour ramp over channels 0..3
extern const SpanBlendTable spanTableTexture;   // sampler(source, ch0 >> 10, ch1 >> 10)
extern const SpanBlendTable spanTableTextureWrap;  // masks read directly, no sampler call
extern const SpanBlendTable spanTableScanlineMasked;
extern const SpanBlendTable spanTableFlatMasked;
extern const SpanBlendTable spanTableRampMasked;
extern const SpanBlendTable spanTableTextureMasked;
extern const SpanBlendTable spanTableTextureWrapMasked;

// Test tables (stored OP incoming, unsigned); the Write forms store the
// incoming value where the pixel passes.
extern const SpanTestTable testTableTexture;  // test texture word + flat depth
extern const SpanTestTable testTableFlat;     // flat depth
extern const SpanTestTable testTableInterp;   // interpolated depth (channel 0)
extern const SpanTestTable testTableRow;      // word of the source's row
extern const SpanTestTable testTableFlatWrite;
extern const SpanTestTable testTableInterpWrite;

// The entry at index (in range) of a table as brush compilation and the
// fills take it: the table's own unless a test has put another in its place.
// A brush picks when it compiles, a fill once per call, never per span.
SpanFunction spanPickEntry(const SpanFunction* table, int32_t index);
template <size_t N>
SpanFunction spanPick(const std::array<SpanFunction, N>& table, int32_t index) {
    return spanPickEntry(table.data(), index);
}

// Test seam: spanPick answers f (null too) for entry index of table until
// spanOverridesClear. Index out of range or no room left: false, nothing set.
bool spanOverrideEntry(const SpanFunction* table, int32_t index, int32_t size, SpanFunction f);
template <size_t N>
bool spanOverride(const std::array<SpanFunction, N>& table, int32_t index, SpanFunction f) {
    return spanOverrideEntry(table.data(), index, int32_t(N), f);
}
void spanOverridesClear();

// Depth writes without comparison.
void depthWriteFlat(SpanContext* context, SpanSource* source, int32_t n);
void depthWriteTexture(SpanContext* context, SpanSource* source, int32_t n);
void depthWriteInterp(SpanContext* context, SpanSource* source, int32_t n);

// Pointer-destination spans: the context's destinationPointers lists n
// target words; the source's pixel pointer holds n colours (PointColours) or
// its flat value is the one colour (PointColour).
extern const SpanBlendTable spanTablePointColours;
extern const SpanBlendTable spanTablePointColour;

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
