#pragma once
// Passes: the per-draw input of the sources (texture and frame, offset,
// per-vertex colours and attributes); pass 0 holds the drawing colour. The
// global vertex stream gives indexed drawing its positions. Streams and pass
// colours hold a share of the script arrays they read, so a script that
// drops or replaces an array never leaves them reading freed memory.
#include <cstdint>

#include "core/vector.h"

struct Texture;
struct Bitmap;

struct VertexPosition {
    int32_t x, y;  // 22.10 fixed point
    int32_t z;     // 16.16 fixed point
};

struct VertexStream;
using VertexPositionFetch = VertexPosition (*)(const VertexStream* stream, int32_t index);
using VertexAttributeFetch = Vector4 (*)(const VertexStream* stream, int32_t index);

struct VertexStream {
    int32_t count;
    VertexPositionFetch positionFetch;    // none: no positions
    VertexAttributeFetch attributeFetch;  // none: always the default attribute
    float defaultAttribute[4];
    // Element data of the script arrays read; each is the data pointer of a
    // managed block of which the stream holds one share.
    void* xData;
    void* yData;
    void* zData;
};

struct Pass {
    uint8_t flag = 0;
    uint32_t texture = 0;      // texture handle whose bitmap the pass reads; 0 none
    uint32_t testTexture = 0;  // texture handle read by the test source; 0 none
    int32_t zOffset = 0;
    int32_t offsetX = 0, offsetY = 0;  // target position of the texture's (frame's) top-left pixel
    int32_t frame = 0;                 // -1: the whole texture
    VertexStream attributes{};
    int32_t colourCount = 0;
    uint32_t* colours = nullptr;  // shared block of per-vertex colours, or null
    uint32_t colour = 0;          // flat colour; pass 0's is the drawing colour
    // The colour's channels, 0 .. 255.
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
};

// Highest pass count a script may ask for; larger pass numbers are ignored.
constexpr int32_t kMaxPasses = 256;

// Pass n (a negative n is 0), growing the table with cleared passes; null
// for n >= kMaxPasses. A pass pointer is valid until the table grows.
Pass* passGet(int32_t n);
// Pass n when the table holds it, else one static cleared pass; never grows.
const Pass* passLookup(int32_t n);
int32_t passCount();
void passClear(Pass* pass);
// Shrinks the table to pass 0 and clears it; releases every share.
void passTableReset();
void passTableFree();

void passSetOffset(int32_t n, int32_t x, int32_t y);
void passSetFrame(int32_t n, int32_t frame);
void passSetColor(int32_t n, uint32_t colour);
// Shares the array block (the data pointer of a managed block, or null).
void passSetColors(int32_t n, int32_t count, uint32_t* colours);
void passSetTexture(int32_t n, Texture* texture);
void passSetTestTexture(int32_t n, Texture* texture);
// The live bitmap of the pass texture, or null.
const Bitmap* passTextureBitmap(const Pass* pass);
const Bitmap* passTestTextureBitmap(const Pass* pass);

// Colour of vertex i: colours[i] for 0 <= i < count, else the pass colour.
uint32_t passVertexColour(const Pass* pass, int32_t i);
Vector4 passVertexColourFloats(const Pass* pass, int32_t i);

// Attributes for index i: the default attribute outside [0, count).
Vector4 vertexStreamFetchAttribute(const VertexStream* stream, int32_t index);
// Positions: false (nothing fetched) outside [0, count) or without a fetch.
bool vertexStreamFetchPosition(const VertexStream* stream, int32_t index, VertexPosition* out);
// Releases the shares; count 0, no fetches (the default attribute stays).
void vertexStreamClear(VertexStream* stream);
// How a stream's arrays hold its vertices: x and y (and z) arrays of
// integers or floats, one array of (x, y) float pairs, or one of vectors.
enum VertexLayout : int32_t {
    vertexIntsXY,
    vertexIntsXYZ,
    vertexFloatPairs,
    vertexFloatsXY,
    vertexFloatsXYZ,
    vertexVectors,
    vertexLayoutCount,
};
// The stream reads count vertices of the layout from the arrays (each the
// data pointer of a managed block, or null), taking a share of each and
// releasing the ones it held.
void vertexStreamTakePositions(VertexStream* stream, VertexLayout layout, int32_t count, void* x, void* y, void* z);
// The same for attributes alone (float pairs, floats x and y, or vectors);
// the position fetch is kept.
void vertexStreamTakeAttributes(VertexStream* stream, VertexLayout layout, int32_t count, void* x, void* y);
