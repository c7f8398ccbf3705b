#pragma once
// The renderer's drawing state: targets, viewport, origin, brush, colour,
// palette, shape options and the scratch arena, with start-up, the per-frame
// reset and shut-down. The shell points screenTarget at the frame buffer
// before each frame; tests point it at a plain buffer.
#include <cstdint>

#include "core/atoms.h"
#include "core/maths.h"
#include "render/pass.h"
#include "render/span.h"
#include "render/target_view.h"
#include "render/texture.h"

struct Brush;
struct BrushNode;
struct Area;

struct RenderState {
    int32_t originX, originY;
    int32_t originXFixed, originYFixed;  // the origin << 10
    int32_t skipRows;                    // >= 0, as set; kept across target changes
    float culling;
    Texture* targetTexture;      // null: the screen
    Texture* testTargetTexture;  // null: no test target
    Texture* paletteTexture;
    Brush* currentBrush;         // never null once the state is set up
    // Destination record of the spans; holds the target size, the mode bits
    // and the target and test target views.
    SpanContext spanContext;
    Rect viewport;               // always inside the current target
    Pass* passes;                // at least pass 0 after start-up
    int32_t passCount;
    uint8_t mayDraw;
    uint8_t lastPixel;
    int32_t subPixelShift;       // 0 or 16
    int32_t subPixelScale;       // 1 or 65536
    int32_t subPixelMask;        // 0 or 0xFFFF
    float subPixelFloatScale;    // 1.0 or 65536.0
    int32_t lineWidth;
    int32_t lineOffset;
    VertexStream globalStream;
    Area* currentArea;
};
extern RenderState renderState;

struct ScratchArena {
    char* base;
    int32_t capacity;
    int32_t used;
    int32_t top;
};

// Renderer-wide state beside RenderState.
struct RenderGlobals {
    TargetView screenTarget;  // filled by the shell (or a test) before drawing
    int32_t paletteOffset;
    uint32_t paletteMask;
    uint32_t* palettePointer;  // palette pixels + offset, or null
    int32_t paletteEntries;    // words readable from palettePointer
    uint32_t colourKey;
    uint32_t cookieColour;
    BrushNode* currentNode;
    ScratchArena scratch;
    bool started;
};
extern RenderGlobals renderGlobals;

// The keywords of the colour and shape options, interned at the first
// start-up and kept for the run.
struct RenderOptionAtoms {
    Atom paletteMask, paletteOffset, smoothing, lineWidth, lineOffset, lastPixel, culling, mask, cookie;
};
const RenderOptionAtoms& renderOptionAtoms();

// One transparent black pixel, read where no texture is named.
extern Bitmap fallbackBitmap;

void renderStartup();
void renderShutdown();
void renderStateReset();

// Returns the previous target; null selects the screen.
Texture* renderSetTarget(Texture* texture);
Texture* renderSetTestTarget(Texture* texture);
Texture* renderGetTarget();
Texture* renderGetTestTarget();
// Recomputes mayDraw from the current brush's mode bits and the targets.
void renderUpdateMayDraw();
// Moves targets and palette away from a texture about to lose its pixels.
void renderForgetTexture(const Texture* texture);
// The same for the texture owning a bitmap whose pixel block goes.
void renderForgetBitmap(const Bitmap* bitmap);

void viewportSet(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void viewportReset();
Rect viewportGet();
void viewportClipRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
bool viewportClampPoint(int32_t* x, int32_t* y);
void originSet(int32_t x, int32_t y);
void originGet(int32_t* x, int32_t* y);
// Negative counts are 0; any other is kept as given.
void skipSet(int32_t n);
// Target rows from one drawn row to the next on the current target: skip rows
// + 1, held at the target height, past which only a first row is drawn.
inline int32_t skipRowStep() {
    int64_t step = int64_t(renderState.skipRows) + 1;
    int64_t height = renderState.spanContext.targetHeight;
    int64_t limit = height > 1 ? height : 1;
    return int32_t(step < limit ? step : limit);
}

void renderSetColor(uint32_t colour);
uint32_t renderGetColor();
void renderSetKeyedColor(uint32_t colour, Atom keyword);
Texture* paletteSet(Texture* texture);
Texture* paletteGet();
// Palette entry i (from the palette pointer), false outside the palette.
bool paletteLookup(uint32_t index, uint32_t* colour);

void shapeSet(Atom keyword, int32_t value);
void shapeReset();

// LIFO scratch memory for one drawing operation; overflow goes to the heap
// and grows the arena when the operation ends.
void scratchCreate();
void* scratchAlloc(int32_t bytes);
uint32_t* scratchAllocInts(int32_t words);
void scratchFree(void* p, int32_t bytes);
void scratchFreeInts(uint32_t* p, int32_t words);
void scratchDestroy();
