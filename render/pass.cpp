/*
 * Keeps the table of render passes in renderState, and the vertex streams that turn arrays of
 * several layouts into one position or attribute format. Setters go through passGet, which grows
 * the table on demand, while passLookup reads without growing it. Streams and passes hold a share
 * on each array they keep, taken when it is set and dropped when it is replaced or cleared.
 * Textures are kept as handles and looked up again when their bitmap is wanted.
 */
#include "render/pass.h"

#include <cstring>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_census.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/texture.h"

// ---- shares on script arrays ----

static void blockShare(void* data) {
    if (data) memShare(data);
}

// Frees the block when memRelease returns true and nulls the caller's pointer, so a second release
// does nothing.
static void blockRelease(void*& data) {
    if (data && memRelease(data)) memFree(data);
    data = nullptr;
}

// ---- vertex streams ----

static int32_t fixed10(float v) { return floatToInt(double(v) * 1024.0); }
static int32_t fixed16(float v) { return floatToInt(double(v) * 65536.0); }
static const int32_t* intsOf(const void* p) { return static_cast<const int32_t*>(p); }
static const float* floatsOf(const void* p) { return static_cast<const float*>(p); }

static VertexPosition positionIntsXY(const VertexStream* s, int32_t i) {
    return {intShl(intsOf(s->xData)[i], 10), intShl(intsOf(s->yData)[i], 10), 0};
}
// x and y gain 10 fraction bits, so 3 becomes 3072, while z is taken over as it stands.
static VertexPosition positionIntsXYZ(const VertexStream* s, int32_t i) {
    return {intShl(intsOf(s->xData)[i], 10), intShl(intsOf(s->yData)[i], 10), intsOf(s->zData)[i]};
}
static VertexPosition positionFloatsXY(const VertexStream* s, int32_t i) {
    return {fixed10(floatsOf(s->xData)[i]), fixed10(floatsOf(s->yData)[i]), 0};
}
static VertexPosition positionFloatsXYZ(const VertexStream* s, int32_t i) {
    return {fixed10(floatsOf(s->xData)[i]), fixed10(floatsOf(s->yData)[i]), fixed16(floatsOf(s->zData)[i])};
}
// Both coordinates lie interleaved in xData, vertex i at 2 * i and 2 * i + 1; yData is not read.
static VertexPosition positionFloatPairs(const VertexStream* s, int32_t i) {
    const float* p = floatsOf(s->xData) + size_t(i) * 2;
    return {fixed10(p[0]), fixed10(p[1]), 0};
}
static VertexPosition positionVectors(const VertexStream* s, int32_t i) {
    const Vector4& v = static_cast<const Vector4*>(s->xData)[i];
    return {fixed10(v.x), fixed10(v.y), fixed16(v.z)};
}

// Components not read from the arrays come from the stream's defaults.
static Vector4 attributeIntsXY(const VertexStream* s, int32_t i) {
    return {float(intsOf(s->xData)[i]), float(intsOf(s->yData)[i]), s->defaultAttribute[2], s->defaultAttribute[3]};
}
static Vector4 attributeFloatsXY(const VertexStream* s, int32_t i) {
    return {floatsOf(s->xData)[i], floatsOf(s->yData)[i], s->defaultAttribute[2], s->defaultAttribute[3]};
}
static Vector4 attributeFloatsXYZ(const VertexStream* s, int32_t i) {
    return {floatsOf(s->xData)[i], floatsOf(s->yData)[i], floatsOf(s->zData)[i], s->defaultAttribute[3]};
}
static Vector4 attributeFloatPairs(const VertexStream* s, int32_t i) {
    const float* p = floatsOf(s->xData) + size_t(i) * 2;
    return {p[0], p[1], s->defaultAttribute[2], s->defaultAttribute[3]};
}
static Vector4 attributeVectors(const VertexStream* s, int32_t i) { return static_cast<const Vector4*>(s->xData)[i]; }

Vector4 vertexStreamFetchAttribute(const VertexStream* stream, int32_t index) {
    // The index is checked here, so the layout fetches read their arrays unchecked.
    if (index < 0 || index >= stream->count || !stream->attributeFetch) {
        const float* d = stream->defaultAttribute;
        return {d[0], d[1], d[2], d[3]};
    }
    return stream->attributeFetch(stream, index);
}

bool vertexStreamFetchPosition(const VertexStream* stream, int32_t index, VertexPosition* out) {
    // On failure out is left untouched.
    if (index < 0 || index >= stream->count || !stream->positionFetch) return false;
    *out = stream->positionFetch(stream, index);
    return true;
}

void vertexStreamClear(VertexStream* stream) {
    blockRelease(stream->xData);
    blockRelease(stream->yData);
    blockRelease(stream->zData);
    stream->count = 0;
    stream->positionFetch = nullptr;
    stream->attributeFetch = nullptr;
}

// The stream's new arrays: each is shared before the old ones are dropped,
// since an old one may be among them.
static void streamTake(VertexStream* stream, int32_t count, VertexPositionFetch position, VertexAttributeFetch attribute,
                       void* x, void* y, void* z, bool setPosition) {
    blockShare(x);
    blockShare(y);
    blockShare(z);
    // Read before vertexStreamClear wipes it; a call that sets attributes alone puts it back.
    VertexPositionFetch keptPosition = stream->positionFetch;
    vertexStreamClear(stream);
    stream->count = count;
    stream->positionFetch = setPosition ? position : keptPosition;
    stream->attributeFetch = attribute;
    stream->xData = x;
    stream->yData = y;
    stream->zData = z;
}

// Fetches of each layout: positions and attributes.
struct LayoutFetches {
    VertexPositionFetch position;
    VertexAttributeFetch attribute;
};
// Indexed by VertexLayout, so the rows must follow the order of that enum; the assertion below
// checks just their number.
static const LayoutFetches layoutFetches[] = {
    {positionIntsXY, attributeIntsXY},       {positionIntsXYZ, attributeIntsXY},
    {positionFloatPairs, attributeFloatPairs}, {positionFloatsXY, attributeFloatsXY},
    {positionFloatsXYZ, attributeFloatsXYZ}, {positionVectors, attributeVectors},
};
static_assert(sizeof layoutFetches / sizeof layoutFetches[0] == vertexLayoutCount);

void vertexStreamTakePositions(VertexStream* stream, VertexLayout layout, int32_t count, void* x, void* y, void* z) {
    // layout must name a row of the table, and the arrays must hold count vertices, which means 2
    // * count floats for pairs.
    const LayoutFetches& f = layoutFetches[layout];
    streamTake(stream, count, f.position, f.attribute, x, y, z, true);
}

void vertexStreamTakeAttributes(VertexStream* stream, VertexLayout layout, int32_t count, void* x, void* y) {
    streamTake(stream, count, nullptr, layoutFetches[layout].attribute, x, y, nullptr, false);
}

// ---- the pass table ----

static const Pass clearedPass = {.frame = -1};

void passClear(Pass* pass) {
    vertexStreamClear(&pass->attributes);
    // Shares are dropped before the overwrite, which would lose the pointers. colours is copied
    // because blockRelease takes a void*&.
    void* colours = pass->colours;
    blockRelease(colours);
    *pass = clearedPass;
}

// The passes name textures by handle, outside managed blocks: the object
// census reads them here.
static void passesCensus() {
    objectCensusSeeWords(renderState.passes, uint64_t(renderState.passCount) * sizeof(Pass));
}

Pass* passGet(int32_t n) {
    // A negative n means pass 0, and one at or past kMaxPasses gives null. Growing may move the
    // table, so a Pass pointer from an earlier call must not be used after it.
    if (n < 0) n = 0;
    if (n >= kMaxPasses) return nullptr;
    RenderState& s = renderState;
    if (n >= s.passCount) {
        s.passes = static_cast<Pass*>(memHeapRealloc(s.passes, sizeof(Pass) * size_t(n + 1)));
        objectCensusAddSource(passesCensus);
        // New slots are assigned, not passed to passClear, which would try to release whatever the
        // raw memory holds. Asking for pass 3 with one pass present fills 1 to 3.
        for (int32_t i = s.passCount; i <= n; i++) s.passes[i] = clearedPass;
        s.passCount = n + 1;
    }
    return &s.passes[n];
}

const Pass* passLookup(int32_t n) {
    // The result is never null, and a negative n gives the cleared pass here, not pass 0.
    if (n < 0 || n >= renderState.passCount) return &clearedPass;
    return &renderState.passes[n];
}

int32_t passCount() { return renderState.passCount; }

void passTableReset() {
    RenderState& s = renderState;
    // Cleared before the count drops, since passGet overwrites slots past it without releasing
    // their arrays. passGet(0) then makes pass 0 if the table was empty.
    for (int32_t i = 1; i < s.passCount; i++) passClear(&s.passes[i]);
    if (s.passCount > 1) s.passCount = 1;
    passClear(passGet(0));
}

void passTableFree() {
    RenderState& s = renderState;
    for (int32_t i = 0; i < s.passCount; i++) passClear(&s.passes[i]);
    memHeapFree(s.passes);
    s.passes = nullptr;
    s.passCount = 0;
}

void passSetOffset(int32_t n, int32_t x, int32_t y) {
    if (Pass* p = passGet(n)) p->offsetX = x, p->offsetY = y;
}

void passSetFrame(int32_t n, int32_t frame) {
    if (Pass* p = passGet(n)) p->frame = frame;
}

void passSetColor(int32_t n, uint32_t colour) {
    Pass* p = passGet(n);
    if (!p) return;
    p->colour = colour;
    // The floats keep the 0 to 255 scale: 0x80FF4000 gives red 255, green 64, blue 0 and alpha
    // 128.
    p->red = float((colour >> 16) & 0xff);
    p->green = float((colour >> 8) & 0xff);
    p->blue = float(colour & 0xff);
    p->alpha = float(colour >> 24);
}

void passSetColors(int32_t n, int32_t count, uint32_t* colours) {
    Pass* p = passGet(n);
    if (!p) return;
    // The new array is shared first because it may be the one already held, which the release
    // could otherwise free.
    blockShare(colours);
    void* old = p->colours;
    blockRelease(old);
    p->colours = colours;
    // A null array counts as 0 colours, so passVertexColour falls back to the pass's single colour
    // and does not read it.
    p->colourCount = colours && count > 0 ? count : 0;
}

void passSetTexture(int32_t n, Texture* texture) {
    Pass* p = passGet(n);
    if (!p) return;
    uint32_t handle = textureHandle(texture);
    // An unchanged handle returns early, so setting the same texture again does not mark the brush
    // as changed.
    if (p->texture == handle) return;
    p->texture = handle;
    brushCurrent()->changed = 1;
}

void passSetTestTexture(int32_t n, Texture* texture) {
    Pass* p = passGet(n);
    if (!p) return;
    uint32_t handle = textureHandle(texture);
    if (p->testTexture == handle) return;
    p->testTexture = handle;
    brushCurrent()->changed = 1;
}

static const Bitmap* liveBitmap(uint32_t handle) {
    // Null when the handle finds no texture or the texture has no pixels, so callers need one
    // test.
    Texture* t = textureFromHandle(handle);
    return t && t->bitmap.pixels ? &t->bitmap : nullptr;
}

const Bitmap* passTextureBitmap(const Pass* pass) { return liveBitmap(pass->texture); }
const Bitmap* passTestTextureBitmap(const Pass* pass) { return liveBitmap(pass->testTexture); }

uint32_t passVertexColour(const Pass* pass, int32_t i) {
    return i >= 0 && i < pass->colourCount ? pass->colours[i] : pass->colour;
}

Vector4 passVertexColourFloats(const Pass* pass, int32_t i) {
    // Same order and scale as the floats passSetColor stores, so both sources can be mixed between
    // vertices.
    if (i < 0 || i >= pass->colourCount) return {pass->red, pass->green, pass->blue, pass->alpha};
    uint32_t c = pass->colours[i];
    return {float((c >> 16) & 0xff), float((c >> 8) & 0xff), float(c & 0xff), float(c >> 24)};
}
