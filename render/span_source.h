#pragma once
// Pass instances: what a chain operation reads. A SpanSource turns the pass
// its brush node names, and the node's textures, into per-pixel input: a row
// of texture words, one flat colour or depth, or up to four values stepped
// in 22.10 fixed point per pixel and per row.
#include <cstddef>
#include <cstdint>

#include "core/maths.h"
#include "render/span.h"

struct Bitmap;
struct BrushNode;
struct Pass;

// Kind flags; the low 8 bits hold the row shift of a sampled texture.
constexpr uint32_t sourcePatternFlag = 0x400;       // repeated; no clipping to the texture
constexpr uint32_t sourceSampledFlag = 0x800;       // addressed through the sampler
constexpr uint32_t sourceTextureFlag = 0x1000;      // resolves a bitmap
constexpr uint32_t sourceBoundsFlag = 0x2000;       // read row by row at the pass offset, clips
constexpr uint32_t sourceInterpolatedFlag = 0x8000; // stepped per pixel and per row
constexpr uint32_t sourceTestFlag = 0x10000;        // feeds the test chain
constexpr uint32_t sourceRowShiftMask = 0xff;

enum SpanSourceKind : int32_t {
    sourceFlat,          // flat value = colour of vertex 0
    sourceBlit,          // pass texture (or frame) at the pass offset
    sourcePattern,       // the same, repeated inside its frame
    sourceRamp,          // channels 0..3 = red, green, blue, alpha
    sourceTexture,       // channels 0, 1 = row, column through the sampler
    sourceTestTexture,   // test texture words at the pass offset; flat value = depth
    sourceDepthInterp,   // channel 0 = interpolated depth
    sourceDepthFlat,     // flat value = depth of vertex 0
};

using TexelSampler = uint32_t (*)(const SpanSource* source, int32_t row, int32_t column);

struct SpanSource {
    const Bitmap* bitmap;  // resolved bitmap of a texture source
    // Bounds and pattern sources: the word under the span's first pixel;
    // sampled textures: the bitmap's pixels; composites lend a row here.
    uint32_t* pixels;
    uint32_t rowWord;        // sampled: the row limit (heightMask)
    uint32_t columnWord;     // sampled: the column limit (widthMask)
    ptrdiff_t rowAdvance;    // bounds: bitmap pitch + 4 x the x step, in bytes
    uint32_t flags;
    int32_t value[4];        // current value per channel (22.10; depth units for depth)
    int32_t step[4];         // change per pixel
    TexelSampler sampler;
    PixelOp* currentOp;      // the operation being run with this source
    uint32_t flatValue;      // flat colour or flat depth
    BrushNode* brushNode;    // names the pass and the textures
    int32_t rowStart[4];     // value at the current row's span start
    int32_t rowStep[4];      // change per row
    int32_t carryStep[4];    // change per row when the start moved one extra pixel
    int32_t rowFixedStep[4]; // change per row without x step: trunc(gy x 1024)
    float gx[4], gy[4];      // gradients per pixel in x and in y
    float base[4];           // value at vertex 0
    int32_t depthBase;       // depth at vertex 0 (depth sources)
    SpanSource* nextActive;  // the chain's active-source list
    SpanSourceKind kind;
    // Pattern sources: the frame read, its first row and the row being read,
    // so that every read wraps inside the frame.
    uint32_t* frameOrigin;   // top-left word of the frame
    int32_t frameWidth, frameHeight;
    int32_t patternRow;      // frame row of the current span, 0 .. frameHeight - 1
    int32_t offsetX, offsetY;  // the texture's place at the section start (its pass's, or a sprite's)
};

// Vertex records of a triangle (a rectangle counts as one).
struct TriangleVertex {
    int32_t x, y;   // the rasteriser's fixed point
    int32_t z;      // depth; 0 for rectangles
    int32_t index;  // vertex index into the pass colour and attribute arrays
};

struct TriangleSetup {
    TriangleVertex v[3];
    float m0, m1, m2, m3;  // e1.x/det, e1.y/det, e2.x/det, e2.y/det
};

// Where a texture is read for one draw: the target position of its (frame's)
// top-left pixel and the frame (-1 the whole texture). A sprite draw hands
// its own down to the sources that read pass 0, in place of that pass's.
struct TexturePlacement {
    int32_t x, y;
    int32_t frame;
};

struct RowStart {
    int32_t x, y;      // first pixel of the first span (target coordinates)
    float fx, fy;      // that pixel's offset from vertex 0, whole pixels
    int32_t xStep;     // change of the span start x per row
    uint8_t newSection;  // start values are recomputed only when set
    const TexturePlacement* sprite = nullptr;  // the sprite being drawn, or null
};

// Makers (the brush node being compiled becomes the source's node).
SpanSource* spanSourceFlat();
SpanSource* spanSourceBlit();
SpanSource* spanSourcePattern();
SpanSource* spanSourceRamp();
SpanSource* spanSourceTexture(int32_t sampler, int32_t mapper);
SpanSource* spanSourceTestTexture();
SpanSource* spanSourceDepthInterp();
SpanSource* spanSourceDepthFlat();
void spanSourceFree(SpanSource* source);

// The node being compiled, recorded by every source made meanwhile.
extern BrushNode* spanSourceCompilingNode;

// The pass a source reads: its node's pass, or one cleared pass when the
// number lies outside the table (the table never grows at draw time).
const Pass* spanSourcePass(const SpanSource* source);

void spanSourceResolveTexture(SpanSource* source);
// The offset and frame a source reads: the sprite's when one is drawn and
// the source reads pass 0, else its pass's own.
TexturePlacement spanSourcePlacement(const SpanSource* source, const TexturePlacement* sprite);
void spanSourceClip(SpanSource* source, Rect& rect, const TexturePlacement* sprite);
void spanSourceSetupTriangle(SpanSource* source, const TriangleSetup& setup);
void spanSourceBeginSection(SpanSource* source, const RowStart& start);
void spanSourceNextRow(SpanSource* source, bool carry);

// Walks over a chain: every operation's source, then child A's subtree, then
// child B's.
void pixelOpSetupTriangle(PixelOp* chain, const TriangleSetup& setup);

// What a compiled chain's sources ask of every draw, found once per compile.
struct ChainSources {
    SpanSource* active;  // every interpolated, bounds or pattern source, linked
    uint32_t flags;      // every source's kind flags, the row shift left out
    bool setUp;          // some source takes values from the triangle set-up
};
ChainSources pixelOpCollectSources(PixelOp* chain);
// Resolves the bitmaps of the active list, where every texture source is.
void sourcesResolveTextures(SpanSource* active);
// rect intersected with every bounds source of the active list that is not
// a pattern (read through the sprite's placement, when one is drawn).
void sourcesClip(SpanSource* active, Rect& rect, const TexturePlacement* sprite);
