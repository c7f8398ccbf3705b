/*
 * Keeps the renderer's two global records consistent. Setting a target also resets the viewport
 * and recomputes mayDraw, and a change of palette or palette offset recomputes the pointer that
 * lookups read. renderStartup has to run first: it prepares the passes and the scratch arena, then
 * calls the reset, which restores the drawing options but leaves both targets selected. The views
 * and the palette pointer are raw addresses into texture pixels, so the forget functions must run
 * before those pixels go.
 */
#include "render/render_state.h"

#include "core/memory.h"
#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/line_draw.h"
#include "render/text.h"

RenderState renderState;
RenderGlobals renderGlobals;

static uint32_t fallbackPixel = 0;
// Masks and shift 0, not flagged power-of-two: every read gives its pixel.
Bitmap fallbackBitmap = {.pixels = &fallbackPixel, .pitch = 4, .width = 1, .height = 1, .frameRows = 1};

// ---- life cycle ----

const RenderOptionAtoms& renderOptionAtoms() {
    // The words stand in the order of the fields of RenderOptionAtoms; changing one order without
    // the other would swap meanings.
    return atomsInterned<RenderOptionAtoms>("palettemask", "paletteoffset", "smoothing", "linewidth", "lineoffset",
                                            "lastpixel", "culling", "mask", "cookie");
}

void renderStartup() {
    // The keywords are interned before anything is drawn, brushes' first.
    brushKeywords();
    renderOptionAtoms();
    passTableReset();
    scratchCreate();
    renderGlobals.palettePointer = nullptr;
    renderGlobals.paletteEntries = 0;
    renderState.currentArea = nullptr;
    fallbackPixel = 0;
    if (!renderState.currentBrush) {
        renderState.currentBrush = &defaultBrush;
        renderGlobals.currentNode = &defaultBrush.root;
    }
    renderGlobals.started = true;
    // The reset takes its viewport from whatever target size the context still holds; selecting
    // the screen afterwards gives the viewport its proper size.
    renderStateReset();
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
}

void renderShutdown() {
    renderState.targetTexture = nullptr;
    renderState.testTargetTexture = nullptr;
    scratchDestroy();
    textureFreeAll();
    brushSelect(nullptr);
    // The default brush is a global record, so it is emptied and initialised again instead of
    // being freed.
    brushClear(&defaultBrush);
    brushInitRecord(&defaultBrush);  // as at program start
    vertexStreamClear(&renderState.globalStream);
    passTableFree();
    renderGlobals.started = false;
}

void renderStateReset() {
    RenderState& s = renderState;
    renderGlobals.paletteOffset = 0;
    // All ones lets a later palette offset through uncut.
    renderGlobals.paletteMask = 0xFFFFFFFFu;
    s.skipRows = 0;
    originSet(0, 0);
    s.culling = 0.0f;
    // The default brush is cleared only if it was in use or no brush was. After another brush it
    // keeps its contents, and the check further down removes just its two root textures.
    if (s.currentBrush == &defaultBrush || !s.currentBrush) brushClear(&defaultBrush);
    s.currentBrush = &defaultBrush;
    defaultBrush.changed = 1;
    renderGlobals.currentNode = &defaultBrush.root;
    viewportReset();
    shapeReset();
    if (defaultBrush.root.texture || defaultBrush.root.testTexture) {
        defaultBrush.root.texture = 0;
        defaultBrush.root.testTexture = 0;
        defaultBrush.changed = 1;
    }
    paletteSet(nullptr);
    textStateReset();
    if (Pass* pass0 = passGet(0)) passClear(pass0);
    particleStampReset();
}

// ---- targets ----

static TargetView textureView(const Texture* texture) {
    const Bitmap& b = texture->bitmap;
    if (!b.pixels) return TargetView{nullptr, 0, 0, 0};
    return TargetView{b.pixels, b.pitch, b.width, b.height};
}

// A test chain addresses the test target at the same coordinates as the colour target, so that
// target must have pixels and cover the current one both ways. For a target of 320 x 200, a test
// target of 320 x 240 will do and one of 256 x 256 will not. Without a test chain, drawing is
// allowed whatever the test target is.
void renderUpdateMayDraw() {
    const Brush* brush = renderState.currentBrush ? renderState.currentBrush : &defaultBrush;
    const SpanContext& c = renderState.spanContext;
    if (!(brush->modeBits & modeTest)) renderState.mayDraw = 1;
    else
        renderState.mayDraw = c.testTarget.pixels && c.targetWidth <= c.testTarget.width &&
                              c.targetHeight <= c.testTarget.height;
}

// The view and size go into the span context first, because viewportReset and renderUpdateMayDraw
// read them from there. A viewport set for the previous target does not survive the switch.
Texture* renderSetTarget(Texture* texture) {
    Texture* previous = renderState.targetTexture;
    renderState.targetTexture = texture;
    SpanContext& c = renderState.spanContext;
    c.currentTarget = texture ? textureView(texture) : renderGlobals.screenTarget;
    // A screen view without a buffer may still carry a size; zeroing it leaves the viewport empty,
    // so no coordinates lead to the null pointer.
    if (!c.currentTarget.pixels) c.currentTarget.width = c.currentTarget.height = 0;
    c.targetWidth = c.currentTarget.width;
    c.targetHeight = c.currentTarget.height;
    const Brush* brush = renderState.currentBrush ? renderState.currentBrush : &defaultBrush;
    c.modeBits = brush->modeBits;
    viewportReset();
    renderUpdateMayDraw();
    particleStampReset();
    return previous;
}

Texture* renderSetTestTarget(Texture* texture) {
    Texture* previous = renderState.testTargetTexture;
    renderState.testTargetTexture = texture;
    renderState.spanContext.testTarget = texture ? textureView(texture) : TargetView{nullptr, 0, 0, 0};
    renderUpdateMayDraw();
    particleStampReset();
    return previous;
}

Texture* renderGetTarget() { return renderState.targetTexture; }
Texture* renderGetTestTarget() { return renderState.testTargetTexture; }

// A bitmap lies inside its Texture, so comparing addresses finds the owner. The three checks are
// independent because one texture can be target, test target and palette at once.
void renderForgetBitmap(const Bitmap* bitmap) {
    const RenderState& s = renderState;
    if (s.targetTexture && &s.targetTexture->bitmap == bitmap) renderSetTarget(nullptr);
    if (s.testTargetTexture && &s.testTargetTexture->bitmap == bitmap) renderSetTestTarget(nullptr);
    if (s.paletteTexture && &s.paletteTexture->bitmap == bitmap) paletteSet(nullptr);
}

void renderForgetTexture(const Texture* texture) {
    if (!texture) return;
    if (renderState.targetTexture == texture) renderSetTarget(nullptr);
    if (renderState.testTargetTexture == texture) renderSetTestTarget(nullptr);
    if (renderState.paletteTexture == texture) paletteSet(nullptr);
}

// ---- viewport, origin, skip ----

void viewportSet(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const SpanContext& c = renderState.spanContext;
    rectIntersect(renderState.viewport, Rect{x0, y0, x1, y1}, Rect{0, 0, c.targetWidth, c.targetHeight});
}

void viewportReset() {
    const SpanContext& c = renderState.spanContext;
    renderState.viewport = Rect{0, 0, c.targetWidth, c.targetHeight};
}

Rect viewportGet() { return renderState.viewport; }

void viewportClipRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    Rect r;
    rectIntersect(r, Rect{*x0, *y0, *x1, *y1}, renderState.viewport);
    *x0 = r.x0;
    *y0 = r.y0;
    *x1 = r.x1;
    *y1 = r.y1;
}

// The far edges count as inside here: with a viewport from 0 to 320, x = 320 stays and 500 becomes
// 320, one past the last column. The result is thus an edge coordinate, not necessarily a pixel.
bool viewportClampPoint(int32_t* x, int32_t* y) {
    const Rect& v = renderState.viewport;
    bool moved = false;
    if (*x < v.x0) *x = v.x0, moved = true;
    else if (*x > v.x1) *x = v.x1, moved = true;
    if (*y < v.y0) *y = v.y0, moved = true;
    else if (*y > v.y1) *y = v.y1, moved = true;
    return moved;
}

void originSet(int32_t x, int32_t y) {
    renderState.originX = x;
    renderState.originY = y;
    // Ten fraction bits: 3 is kept as 3072 and -1 as -1024. Shifting the unsigned pattern lets
    // large origins wrap.
    renderState.originXFixed = int32_t(uint32_t(x) << 10);
    renderState.originYFixed = int32_t(uint32_t(y) << 10);
}

void originGet(int32_t* x, int32_t* y) {
    *x = renderState.originX;
    *y = renderState.originY;
}

// A negative count would step rows by 0 or upwards.
void skipSet(int32_t n) { renderState.skipRows = n < 0 ? 0 : n; }

// ---- colour and palette ----

void renderSetColor(uint32_t colour) { passSetColor(0, colour); }

uint32_t renderGetColor() { return passLookup(0)->colour; }

// Has to run after a change of palette or offset. The offset is read as unsigned, so a negative
// one counts as far past the end. A 16 x 16 palette with offset 250 leaves 6 entries readable, and
// with offset 256 none.
static void palettePointerUpdate() {
    RenderGlobals& g = renderGlobals;
    const Texture* t = renderState.paletteTexture;
    g.palettePointer = nullptr;
    g.paletteEntries = 0;
    if (!t || !t->bitmap.pixels) return;
    int64_t count = int64_t(t->bitmap.width) * t->bitmap.height;
    int64_t offset = int64_t(uint32_t(g.paletteOffset));
    // An offset past the palette keeps the palette in force with no entry readable.
    g.palettePointer = offset < count ? t->bitmap.pixels + offset : t->bitmap.pixels;
    g.paletteEntries = offset < count ? int32_t(count - offset) : 0;
}

// The cookie keyword stores its colour and leaves the drawing colour alone; the other keywords,
// known or not, also set the colour of pass 0. An offset is cut by the mask in force at that
// moment, so the mask must be set before it: with mask 0xFF, 0x1203 becomes offset 3.
void renderSetKeyedColor(uint32_t colour, Atom keyword) {
    RenderGlobals& g = renderGlobals;
    const RenderOptionAtoms& o = renderOptionAtoms();
    if (keyword && keyword == o.cookie) {
        g.cookieColour = colour;
        return;
    }
    if (keyword && keyword == o.mask) {
        g.colourKey = colour;
    } else if (keyword && keyword == o.paletteMask) {
        g.paletteMask = colour;
    } else if (keyword && keyword == o.paletteOffset) {
        g.paletteOffset = int32_t(colour & g.paletteMask);
        palettePointerUpdate();
    }
    renderSetColor(colour);
}

// The offset outlives a change of palette: the new texture is read from the same entry on.
Texture* paletteSet(Texture* texture) {
    Texture* previous = renderState.paletteTexture;
    renderState.paletteTexture = texture;
    palettePointerUpdate();
    return previous;
}

Texture* paletteGet() { return renderState.paletteTexture; }

// On false the caller's colour is left as it was.
bool paletteLookup(uint32_t index, uint32_t* colour) {
    const RenderGlobals& g = renderGlobals;
    if (!g.palettePointer || index >= uint32_t(g.paletteEntries)) return false;
    *colour = g.palettePointer[index];
    return true;
}

// ---- shape options ----

static void smoothingSet(bool on) {
    // The four values express the same 16 fraction bits and must change together. When off they
    // are neutral, so arithmetic using them works in whole pixels without a separate branch.
    RenderState& s = renderState;
    s.subPixelShift = on ? 16 : 0;
    s.subPixelScale = on ? 65536 : 1;
    s.subPixelMask = on ? 0xFFFF : 0;
    s.subPixelFloatScale = on ? 65536.0f : 1.0f;
}

void shapeSet(Atom keyword, int32_t value) {
    const RenderOptionAtoms& o = renderOptionAtoms();
    RenderState& s = renderState;
    if (!keyword) return;
    if (keyword == o.lineWidth) s.lineWidth = value < 0 ? 0 : value;
    else if (keyword == o.lineOffset) s.lineOffset = value;
    else if (keyword == o.lastPixel) s.lastPixel = value != 0;
    else if (keyword == o.culling) s.culling = float(value);
    else if (keyword == o.smoothing) smoothingSet(value != 0);
}

// Culling is not touched here; renderStateReset zeroes it separately.
void shapeReset() {
    renderState.lastPixel = 0;
    smoothingSet(false);
    renderState.lineWidth = 0;
    renderState.lineOffset = 0;
}

// ---- scratch arena ----

static int64_t scratchRound(int64_t n) { return n < 0 ? 0 : (n + 7) & ~int64_t(7); }

void scratchCreate() {
    ScratchArena& a = renderGlobals.scratch;
    if (a.base) return;
    a.base = static_cast<char*>(memHeapAlloc(32));
    a.capacity = 32;
    a.used = 0;
    a.top = 0;
}

// Takes memory by raising a mark. Requests that do not fit still count in used but come from the
// heap: with a capacity of 32, requests of 24 and 16 bytes raise used to 24 and then 40, and the
// second is a heap block.
void* scratchAlloc(int32_t bytes) {
    ScratchArena& a = renderGlobals.scratch;
    int64_t size = scratchRound(bytes);
    if (size > INT32_MAX - int64_t(a.used)) memFatal("scratch request too large", size_t(size));
    a.used += int32_t(size);
    a.top = a.used;
    if (a.base && a.used <= a.capacity) return a.base + (a.used - size);
    return memHeapAlloc(size_t(size));
}

uint32_t* scratchAllocInts(int32_t words) {
    int64_t bytes = int64_t(words) * 4;
    if (bytes > INT32_MAX) memFatal("scratch request too large", size_t(bytes));
    return static_cast<uint32_t*>(scratchAlloc(int32_t(bytes)));
}

// Blocks must go back in reverse order with their original byte count, because used, not the
// pointer, tells whether a block came from the heap. In the example of 24 and 16 bytes, the first
// release sees 40 above 32 and frees a heap block; the second brings used to 0, and a top of 40
// then enlarges the arena to 1064.
void scratchFree(void* p, int32_t bytes) {
    ScratchArena& a = renderGlobals.scratch;
    if (!a.base || a.used > a.capacity) memHeapFree(p);
    a.used -= int32_t(scratchRound(bytes));
    if (a.used < 0) a.used = 0;
    // The base may move only when nothing is outstanding, since live blocks point into it.
    if (a.used == 0 && a.top > a.capacity) {
        // The operation that overflowed is over: next time it fits.
        memHeapFree(a.base);
        int64_t capacity = int64_t(a.top) + 1024;
        a.capacity = capacity > INT32_MAX ? INT32_MAX : int32_t(capacity);
        a.base = static_cast<char*>(memHeapAlloc(size_t(a.capacity)));
    }
}

void scratchFreeInts(uint32_t* p, int32_t words) { scratchFree(p, int32_t(int64_t(words) * 4)); }

void scratchDestroy() {
    ScratchArena& a = renderGlobals.scratch;
    memHeapFree(a.base);
    a = ScratchArena{};
}
