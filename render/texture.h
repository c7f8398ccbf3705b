#pragma once
// Textures: named images on one global list, newest first. A texture owns a
// Bitmap of colour words with its frame grid, text cell size, power-of-two
// masks and key colour. Textures are engine objects (kind 1) with a handle
// from creation; "free" of a script-held texture only drops its pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "script/engine_kinds.h"

struct SpanSource;

struct Bitmap {
    uint32_t* pixels = nullptr;             // width x height words, null when empty
    ptrdiff_t pitch = 0;                    // always 4 x width
    int32_t width = 0, height = 0;
    int32_t frameShift = 0;                 // log2 of the number of frame columns
    int32_t frameColumnMask = 0;            // (1 << frameShift) - 1
    int32_t frameRows = 0;
    int32_t frameTotal = 0;                 // 0: no frame grid
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t cellHeight = 0, cellWidth = 0;  // monospaced text cell
    uint8_t powerOfTwo = 0;                 // both sides powers of two from 2 to 8192
    int32_t log2Width = 0, log2Height = 0;
    int32_t widthMask = 0, heightMask = 0;
    uint32_t keyColour = 0;                 // what the "mask" blend leaves undrawn
};

struct Texture {
    Atom name;
    Atom library;     // 0 for none
    uint32_t data;    // handle of one linked engine object, 0 for none
    Bitmap bitmap;
    Texture* self;
    Texture* next;    // older texture on the list
    uint8_t flag;
    uint32_t handle;  // this texture's own object-table handle
};

// Sides above this, or more pixel bytes than kTextureMaxBytes, are refused.
constexpr int32_t kTextureMaxSide = 16384;
constexpr int64_t kTextureMaxBytes = int64_t(1) << 30;

struct TextureList {
    Texture* head;  // newest first
};
extern TextureList textureList;

void textureInit(Texture* texture);
// A new texture at the head of the list with zero-filled pixels; null for a
// side below 1, above the limits, or when the pixels cannot be had.
Texture* textureCreate(int32_t height, int32_t width, Atom name, const Texture* templ);
Texture* textureFindByName(Atom name);
Texture* textureFind(Atom name, Atom library);
// The names of the textures on the list (of the library, 0 for any), each
// once, for the hint a warning gives on a name that finds none.
std::vector<const char*> textureNames(Atom library);
Texture* textureNextInLibrary(Atom library, const Texture* after);
// Unlinks the texture from the list when it is there, moves the render
// state off it, retires its handle and frees pixels and record.
void textureFree(Texture* texture);
void textureFreeLibrary(Atom library);
void textureFreeAll();
// "free" of a texture object: pixels, sizes, frame grid, name and library go;
// the record and its handle stay until the list is freed. Targets and the
// palette that named it move away.
void textureDropPixels(Texture* texture);

// The live texture of a handle; null for 0, a stale handle or another kind.
inline Texture* textureFromHandle(uint32_t handle) {
    return static_cast<Texture*>(engineObjectOfKind(handle, kindTexture));
}
inline uint32_t textureHandle(const Texture* texture) { return texture ? texture->handle : 0; }
// Counts freed pixel blocks (drops, frees, new pixels): holders of resolved
// bitmaps compare it.
extern uint32_t textureEpoch;

void bitmapInit(Bitmap* bitmap);
// Replaces the pixels by a zero-filled block of width x height; false (and an
// empty bitmap) when the size is refused or not available.
bool bitmapAlloc(Bitmap* bitmap, int32_t width, int32_t height);
void bitmapFreePixels(Bitmap* bitmap);
void bitmapSetPowerOfTwo(Bitmap* bitmap);
// Rows below 1 count as 1; the shift is kept so that width >> shift >= 1.
void bitmapSetFrameGrid(Bitmap* bitmap, int32_t shift, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void bitmapCopyFrameLayout(Bitmap* bitmap, const Bitmap* source);

// The rectangle of a frame: the whole bitmap for a negative frame or without
// a grid; a frame past the end reads the last one.
struct BitmapRect {
    int32_t x, y, width, height;
};
inline BitmapRect bitmapFrameRect(const Bitmap* bitmap, int32_t frame) {
    BitmapRect r{0, 0, bitmap->width, bitmap->height};
    if (frame < 0 || bitmap->frameTotal <= 0) return r;
    int32_t f = frame < bitmap->frameTotal ? frame : bitmap->frameTotal - 1;
    int32_t shift = bitmap->frameShift & 31;
    int64_t x = int64_t(f & bitmap->frameColumnMask) * bitmap->frameWidth;
    int64_t y = int64_t(f >> shift) * bitmap->frameHeight;
    // A grid read from a file may not fit the bitmap: keep the frame inside.
    int64_t w = bitmap->frameWidth, h = bitmap->frameHeight;
    if (x > bitmap->width) x = bitmap->width;
    if (y > bitmap->height) y = bitmap->height;
    if (w < 0 || x + w > bitmap->width) w = w < 0 ? 0 : bitmap->width - x;
    if (h < 0 || y + h > bitmap->height) h = h < 0 ? 0 : bitmap->height - y;
    return BitmapRect{int32_t(x), int32_t(y), int32_t(w), int32_t(h)};
}

void textureAlphaGenerate(Texture* texture);
void textureAlphaMultiply(Texture* texture);

// The sample rules of sampled texture sources (row, column in texels).
uint32_t texelClamp(const SpanSource* source, int32_t row, int32_t column);
uint32_t texelWrap(const SpanSource* source, int32_t row, int32_t column);

// Pixel access by scripts; arrays are colour words with their element count.
void textureSampleRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* dest,
                       int32_t destCount);
void textureSamplePoints(Texture* texture, int32_t count, const int32_t* xs, const int32_t* ys, uint32_t* dest);
void textureSampleLine(Texture* texture, int32_t count, float x, float y, float dx, float dy, uint32_t* dest);
void textureUploadRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint32_t* source,
                       int32_t sourceCount);
void textureFillRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void textureUploadPixel(Texture* texture, int32_t x, int32_t y, uint32_t colour);
