#pragma once
// Layers: ordered sprite lists drawn with one offset, one viewport and one
// culling rectangle (the clipper), optionally repeated horizontally with a
// wrap width, animated with the layer's own time scale. All layers form one
// global list in creation order, which collision walks and game start and
// reboot free. Sprites are linked through their own next and previous
// fields; the layer knows the first (drawn first, at the bottom) and the
// last (drawn last, on top).
//
// The include links between layers are raw pointers kept two-way (B in A's
// included exactly when A in B's including); destroying a layer removes it
// from both sides.
#include <cstdint>

#include "core/atoms.h"
#include "core/maths.h"

struct EngineKindOps;
struct Sprite;
struct Layer;

// A growable array of layer pointers.
struct LayerLinks {
    Layer** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct Layer {
    Sprite* firstSprite = nullptr;
    Sprite* lastSprite = nullptr;
    Layer* previous = nullptr;
    Layer* next = nullptr;
    int32_t offsetX = 0, offsetY = 0;  // screen = layer + offset
    Rect viewport{0, 0, 0, 0};         // right and bottom exclusive
    Rect clipper{0, 0, 0, 0};          // culling rectangle, screen coordinates
    int32_t wrapWidth = 0;             // 0 = no wrap
    float speed = 1.0f;
    float fixedTimeStep = 0.0f;
    uint8_t fixedTimeStepSet = 0;      // serves the next draw once
    LayerLinks included;               // layers this one's sprites are tested against
    LayerLinks including;              // back links
    uint32_t handle = 0;               // the layer's own object-table handle
    uint32_t owner = 0;                // owner word: a script object handle
};

// The global layer list and the current layer time step.
struct LayerGlobals {
    Layer* head = nullptr;
    Layer* tail = nullptr;
    float timeStep = 0.0f;
};
extern LayerGlobals layerGlobals;

// ---- life of a layer ----
// Kind word 13 and the defaults: viewport and clipper (0, 0, ScreenX, ScreenY).
void layerInit(Layer* layer);
// A new layer (kind 13) with its handle, appended to the global list; null
// and the list unchanged when memory runs out.
Layer* layerCreate(Atom name);
// Out of the global list; its sprites live on outside any layer; every
// include link to it goes; the record is freed and the handle retired.
void layerDestroy(Layer* layer);
void layerFreeLinks(Layer* layer);
// Every layer with all its sprites; at game start and before a reboot.
void layersFreeAll();
// Destroys (destroy) or detaches every sprite; the list becomes empty.
void layerClearSprites(Layer* layer, bool destroy);
// The live layer of a handle; null for 0, a stale handle or another kind.
Layer* layerFromHandle(uint32_t handle);

// ---- sprite order ----
void spriteLayerRemove(Sprite* sprite);
// Without a layer only removes the sprite from its own.
void spriteLayerAppend(Sprite* sprite, Layer* layer);
void spriteLayerPrepend(Sprite* sprite, Layer* layer);
// Nothing happens when the reference is null, the sprite itself or in no layer.
void spriteLayerInsertBefore(Sprite* sprite, Sprite* reference);
void spriteLayerInsertAfter(Sprite* sprite, Sprite* reference);
// The wrap width of the sprite's layer; 0 in no layer.
int32_t spriteLayerWrapWidth(const Sprite* sprite);

// ---- time step, drawing and stepping ----
// Current time step = fixed step when set (the flag stays), else speed x
// frame seconds.
void layerSetFrameDt(Layer* layer);
// Draws the sprites first to last ("render" hooks on, "renderPlain" off).
// Walks a snapshot of the sprites: one freed or moved away by a hook is
// passed over; the walk ends when the layer itself is freed.
void layerDraw(Layer* layer, bool hooks);
// Steps every sprite's body; a sprite whose body ended is destroyed.
void layerStepPhysics(Layer* layer);

// ---- collision links ----
// "collisionInclude": each side at most once; other may be the layer itself.
void layerLink(Layer* layer, Layer* other);
// "collisionExclude": first occurrence on each side, order kept.
void layerUnlink(Layer* layer, Layer* other);

// ---- coordinates and clipping ----
void layerScreenToLayer(const Layer* layer, int32_t* x, int32_t* y);
void layerLayerToScreen(const Layer* layer, int32_t* x, int32_t* y);
// Physics to layer and back: y negated (wrapping), x kept.
void layerPhysicsFlip(int32_t* x, int32_t* y);
// Bounds count as inside; true when x or y changed.
bool layerClampToViewport(const Layer* layer, int32_t* x, int32_t* y);
// The intersection; an empty one makes all four 0.
void layerClipToViewport(const Layer* layer, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
bool layerClampToClipper(const Layer* layer, int32_t* x, int32_t* y);
void layerClipToClipper(const Layer* layer, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);

// Engine-kind operations of kind 13.
extern const EngineKindOps layerKindOps;
