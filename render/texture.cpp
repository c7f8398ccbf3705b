/*
 * Manages the pixel blocks and frame grids of bitmaps and the linked list of textures, and copies,
 * fills, samples and converts their pixels. A created texture joins the front of the list and gets
 * a handle from the object table; freeing undoes both and has the renderer forget the texture
 * before the memory goes. textureEpoch rises whenever a pixel block is allocated or freed, so that
 * a source resolved earlier can be recognised as stale. Pixel access relies on rows being packed
 * without gaps.
 */
#include "render/texture.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "render/render_state.h"
#include "render/span_source.h"
#include "script/engine_kinds.h"

TextureList textureList;
uint32_t textureEpoch = 0;

// ---- bitmaps ----

void bitmapInit(Bitmap* bitmap) {
    *bitmap = Bitmap{};
    bitmap->frameRows = 1;
}

// Views of the old block (targets, palette, resolved sources) must not
// outlive it.
void bitmapFreePixels(Bitmap* bitmap) {
    if (!bitmap->pixels) return;
    renderForgetBitmap(bitmap);
    free(bitmap->pixels);
    bitmap->pixels = nullptr;
    textureEpoch++;
}

// Pixels are plain zeroed heap memory: a refused or failed request is an
// empty bitmap, never an undersized block.
bool bitmapAlloc(Bitmap* bitmap, int32_t width, int32_t height) {
    // The old block goes before the new size is checked, so a refused request also loses the
    // earlier picture.
    bitmapFreePixels(bitmap);
    bitmap->pitch = 0;
    bitmap->width = 0;
    bitmap->height = 0;
    if (width < 1 || height < 1 || width > kTextureMaxSide || height > kTextureMaxSide) return false;
    // Multiplied in 64 bits so the limit is tested on the true size; 640 x 480 needs 1228800 bytes
    // and gets a pitch of 2560.
    int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (bytes > kTextureMaxBytes) return false;
    bitmap->pixels = static_cast<uint32_t*>(calloc(size_t(bytes), 1));
    if (!bitmap->pixels) return false;
    bitmap->pitch = ptrdiff_t(width) * 4;
    bitmap->width = width;
    bitmap->height = height;
    // A source that found this bitmap empty resolves again.
    textureEpoch++;
    return true;
}

// Accepts 2 (1) up to 8192 (13); a side of 1 gives -1 like any size that is not a power of two.
static int32_t exactLog2(int32_t n) {
    for (int32_t i = 1; i <= 13; i++)
        if ((int32_t(1) << i) == n) return i;
    return -1;
}

// Both sides must qualify: 256 x 64 gives shifts 8 and 6 and masks 255 and 63. Otherwise just the
// flag is cleared and the old shifts and masks remain, so the flag has to be read before them.
void bitmapSetPowerOfTwo(Bitmap* bitmap) {
    int32_t i = exactLog2(bitmap->width);
    int32_t j = exactLog2(bitmap->height);
    if (i < 0 || j < 0) {
        bitmap->powerOfTwo = 0;
        return;
    }
    bitmap->log2Width = i;
    bitmap->log2Height = j;
    bitmap->widthMask = (1 << i) - 1;
    bitmap->heightMask = (1 << j) - 1;
    bitmap->powerOfTwo = 1;
}

// A shift that leaves frames at least one pixel wide (0 for an empty bitmap).
static int32_t frameShiftFor(const Bitmap* bitmap, int32_t shift) {
    // The upper cap of 30 keeps 1 << shift in frameDerive within 32 bits. The loop then lowers the
    // shift to fit the width: 10 pixels with shift 5 end at shift 3, eight frames of one pixel.
    if (shift < 0) shift = 0;
    // The cap keeps 1 << shift in frameDerive within 32 bits.
    if (shift > 30) shift = 30;
    while (shift > 0 && (bitmap->width >> shift) < 1) shift--;
    return shift;
}

// Needs frameShift and frameRows set and the row count at least 1, because it divides by it. A 256
// x 128 bitmap with shift 3 and 2 rows gets column mask 7, 16 frames and a frame size of 32 x 64.
static void frameDerive(Bitmap* bitmap) {
    bitmap->frameColumnMask = (1 << bitmap->frameShift) - 1;
    int64_t total = int64_t(bitmap->frameRows) << bitmap->frameShift;
    bitmap->frameTotal = total > INT32_MAX ? INT32_MAX : int32_t(total);
    bitmap->frameWidth = bitmap->width >> bitmap->frameShift;
    bitmap->frameHeight = bitmap->height / bitmap->frameRows;
}

void bitmapSetFrameGrid(Bitmap* bitmap, int32_t shift, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    bitmap->frameShift = frameShiftFor(bitmap, shift);
    bitmap->frameRows = rows < 1 ? 1 : rows;
    frameDerive(bitmap);
    // A cell size of 0 takes the frame's size; another value changes the cell and leaves the
    // frames as they are cut.
    bitmap->cellWidth = cellWidth ? cellWidth : bitmap->frameWidth;
    bitmap->cellHeight = cellHeight ? cellHeight : bitmap->frameHeight;
}

void bitmapCopyFrameLayout(Bitmap* bitmap, const Bitmap* source) {
    // The shift is fitted again because this bitmap may be narrower than the source.
    bitmap->frameShift = frameShiftFor(bitmap, source->frameShift);
    bitmap->frameRows = source->frameRows < 1 ? 1 : source->frameRows;
    frameDerive(bitmap);
    // A template without a grid gives none.
    if (source->frameTotal == 0) bitmap->frameTotal = 0;
    bitmap->cellWidth = source->cellWidth;
    bitmap->cellHeight = source->cellHeight;
    bitmap->keyColour = source->keyColour;
}

// ---- the texture list ----

void textureInit(Texture* texture) {
    texture->name = 0;
    texture->library = 0;
    texture->data = 0;
    bitmapInit(&texture->bitmap);
    texture->next = nullptr;
    texture->self = texture;
    texture->flag = 1;
    memSetKind(texture, kindTexture);
}

Texture* textureCreate(int32_t height, int32_t width, Atom name, const Texture* templ) {
    if (height < 1 || width < 1) return nullptr;
    Bitmap pixels;
    bitmapInit(&pixels);
    // The parameters come as height, width, while bitmapAlloc takes width first. Allocating the
    // pixels before the texture means a refused size leaves nothing to undo.
    if (!bitmapAlloc(&pixels, width, height)) return nullptr;
    auto* texture = static_cast<Texture*>(memAlloc(int32_t(sizeof(Texture)), memFlagZeroFill, 4));
    textureInit(texture);
    // This copy hands the pixel block to the texture, so the local bitmap must not free it. It has
    // to follow textureInit, which empties the bitmap.
    texture->bitmap = pixels;
    texture->name = name;
    texture->handle = objectTableAdd(texture);
    texture->next = textureList.head;
    textureList.head = texture;
    bitmapSetPowerOfTwo(&texture->bitmap);
    if (templ) bitmapCopyFrameLayout(&texture->bitmap, &templ->bitmap);
    else texture->bitmap.keyColour = renderGlobals.colourKey;
    return texture;
}

// New textures go to the front of the list, so the latest of several with one name is found.
Texture* textureFindByName(Atom name) {
    for (Texture* t = textureList.head; t; t = t->next)
        if (t->name == name) return t;
    return nullptr;
}

std::vector<const char*> textureNames(Atom library) {
    std::vector<const char*> names;
    for (const Texture* t = textureList.head; t; t = t->next) {
        if (!t->name || (library && t->library != library)) continue;
        const char* name = atomName(t->name);
        // Compares pointers, not letters, so duplicates are caught only if atomName gives the same
        // pointer for the same atom.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

Texture* textureFind(Atom name, Atom library) {
    for (Texture* t = textureList.head; t; t = t->next)
        if (t->name == name && t->library == library) return t;
    return nullptr;
}

// Continues from the given texture's next link, so fetch the next one before freeing the current.
Texture* textureNextInLibrary(Atom library, const Texture* after) {
    Texture* t = after ? after->next : textureList.head;
    for (; t; t = t->next)
        if (t->library == library) return t;
    return nullptr;
}

// The texture stays in the list and keeps its handle and colour key, but loses its pixels, frame
// grid, name and library.
void textureDropPixels(Texture* texture) {
    if (!texture) return;
    renderForgetTexture(texture);
    uint32_t key = texture->bitmap.keyColour;
    bitmapFreePixels(&texture->bitmap);
    bitmapInit(&texture->bitmap);
    texture->bitmap.keyColour = key;
    texture->name = 0;
    texture->library = 0;
    textureEpoch++;
}

static void textureUnlink(Texture* texture) {
    // Walking the links themselves lets the head be replaced like any other entry; a texture not
    // in the list changes nothing.
    for (Texture** link = &textureList.head; *link; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            return;
        }
    }
}

void textureFree(Texture* texture) {
    if (!texture) return;
    textureUnlink(texture);
    renderForgetTexture(texture);
    objectTableRemove(texture->handle);
    bitmapFreePixels(&texture->bitmap);
    memFree(texture);
    textureEpoch++;
}

void textureFreeLibrary(Atom library) {
    Texture** link = &textureList.head;
    while (*link) {
        Texture* t = *link;
        if (t->library == library) {
            *link = t->next;
            // The texture is already out of the list, so the unlinking inside textureFree finds
            // nothing and link stays valid for the next turn.
            textureFree(t);
        } else {
            link = &t->next;
        }
    }
}

// Ends because textureFree takes the head out of the list each time.
void textureFreeAll() {
    while (textureList.head) textureFree(textureList.head);
}

// ---- alpha conversions ----

void textureAlphaGenerate(Texture* texture) {
    if (!texture || !texture->bitmap.pixels) return;
    Bitmap& b = texture->bitmap;
    for (int64_t i = 0, n = int64_t(b.width) * b.height; i < n; i++) {
        uint32_t p = b.pixels[i];
        uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, bl = p & 0xff;
        // Alpha becomes the largest colour level and replaces the old alpha: 0x00402010 turns into
        // 0x40402010.
        uint32_t a = r > g ? r : g;
        if (bl > a) a = bl;
        b.pixels[i] = (a << 24) | (p & 0xffffff);
    }
}

void textureAlphaMultiply(Texture* texture) {
    if (!texture || !texture->bitmap.pixels) return;
    Bitmap& b = texture->bitmap;
    for (int64_t i = 0, n = int64_t(b.width) * b.height; i < n; i++) {
        uint32_t p = b.pixels[i];
        // The factor a + 1 lets full alpha keep the colour exactly: 200 * 256 >> 8 is 200, and
        // alpha 127 gives 100. Alpha 0 gives black. A second run would darken the colours again.
        uint32_t a = p >> 24, f = a + 1;
        uint32_t r = (((p >> 16) & 0xff) * f) >> 8;
        uint32_t g = (((p >> 8) & 0xff) * f) >> 8;
        uint32_t bl = ((p & 0xff) * f) >> 8;
        b.pixels[i] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
}

// ---- texel addressing ----

uint32_t texelClamp(const SpanSource* source, int32_t row, int32_t column) {
    // Here the two words hold the last row and column, whereas texelWrap uses them as masks. Rows
    // lie a power of two apart: row 3, column 5 with shift 8 is texel 773.
    int32_t rowLimit = int32_t(source->rowWord), columnLimit = int32_t(source->columnWord);
    if (row < 0) row = 0;
    else if (row > rowLimit) row = rowLimit;
    if (column < 0) column = 0;
    else if (column > columnLimit) column = columnLimit;
    int32_t shift = int32_t(source->flags & sourceRowShiftMask);
    return source->pixels[(size_t(row) << shift) + size_t(column)];
}

uint32_t texelWrap(const SpanSource* source, int32_t row, int32_t column) {
    int32_t shift = int32_t(source->flags & sourceRowShiftMask);
    // Going through unsigned lets negative positions wrap too: column -1 with mask 255 reads
    // column 255.
    return source->pixels[(size_t(uint32_t(row) & source->rowWord) << shift) + (uint32_t(column) & source->columnWord)];
}

// ---- pixel access ----

static bool textureHas(const Texture* texture, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < texture->bitmap.width && y < texture->bitmap.height;
}

// Does no range check; callers test with textureHas, clip or clamp first.
static uint32_t& texturePixel(Texture* texture, int32_t x, int32_t y) {
    return texture->bitmap.pixels[size_t(y) * size_t(texture->bitmap.width) + size_t(x)];
}

void textureSampleRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* dest,
                       int32_t destCount) {
    if (!texture || !texture->bitmap.pixels || !dest) return;
    int32_t i = 0;
    for (int32_t y = y0; y < y1; y++) {
        for (int32_t x = x0; x < x1; x++) {
            if (i >= destCount) return;
            if (textureHas(texture, x, y)) dest[i] = texturePixel(texture, x, y);
            // Counts positions outside the texture as well, so dest keeps the shape of the
            // rectangle. With x0 = -1, dest[0] is left as it was and dest[1] gets column 0.
            i++;
        }
    }
}

void textureUploadRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint32_t* source,
                       int32_t sourceCount) {
    if (!texture || !texture->bitmap.pixels || !source) return;
    int32_t i = 0;
    for (int32_t y = y0; y < y1; y++) {
        for (int32_t x = x0; x < x1; x++) {
            if (i >= sourceCount) return;
            if (textureHas(texture, x, y)) texturePixel(texture, x, y) = source[i];
            // Source entries that fall outside the texture are used up, not shifted onto the next
            // pixel.
            i++;
        }
    }
}

void textureFillRect(Texture* texture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    if (!texture || !texture->bitmap.pixels) return;
    // After clipping, a rectangle wholly outside has its start at or past its end, so the loops do
    // not run.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > texture->bitmap.width) x1 = texture->bitmap.width;
    if (y1 > texture->bitmap.height) y1 = texture->bitmap.height;
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) texturePixel(texture, x, y) = colour;
}

void textureUploadPixel(Texture* texture, int32_t x, int32_t y, uint32_t colour) {
    if (!texture || !texture->bitmap.pixels || !textureHas(texture, x, y)) return;
    texturePixel(texture, x, y) = colour;
}

static int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void textureSamplePoints(Texture* texture, int32_t count, const int32_t* xs, const int32_t* ys, uint32_t* dest) {
    if (!texture || !texture->bitmap.pixels || !xs || !ys || !dest) return;
    for (int32_t i = 0; i < count; i++) {
        // Points outside take the nearest edge pixel: x 300 in a width of 256 reads column 255.
        // The pixel check above ensures a size of at least 1 x 1, so the upper limit is not
        // negative.
        int32_t x = clampInt(xs[i], 0, texture->bitmap.width - 1);
        int32_t y = clampInt(ys[i], 0, texture->bitmap.height - 1);
        dest[i] = texturePixel(texture, x, y);
    }
}

// Huge or NaN coordinates saturate into the texture instead of overflowing.
void textureSampleLine(Texture* texture, int32_t count, float x, float y, float dx, float dy, uint32_t* dest) {
    if (!texture || !texture->bitmap.pixels || !dest) return;
    for (int32_t i = 0; i < count; i++) {
        // As a float the constant rounds to 2147483648, the first value past the integer range,
        // hence >= and not >.
        int32_t px = x >= 2147483647.0f ? INT32_MAX : floatToInt(x);
        int32_t py = y >= 2147483647.0f ? INT32_MAX : floatToInt(y);
        dest[i] = texturePixel(texture, clampInt(px, 0, texture->bitmap.width - 1),
                               clampInt(py, 0, texture->bitmap.height - 1));
        // Steps after sampling, so the start point is the first sample and the last lies count - 1
        // steps on.
        x += dx;
        y += dy;
    }
}
