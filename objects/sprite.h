#pragma once
// Sprites: an integer position and an array of parts, each part one window of
// one texture frame drawn through one brush at its own offset. Parts step
// their frame at a rate, may read position, window and collider per frame
// from animation objects, carry collision bits and a collider rectangle, and
// own a list of particle emitters. A sprite may own a physics body and may run
// a plugin chain before and after its parts are drawn.
//
// Links. Textures, brushes, animation sources and the plugin are held by
// object-table handle and resolved at each use: a dead one reads as none.
// The links between a sprite and its layer, its emitters and its body are
// native pointers, two-way, and cleared from whichever side is destroyed:
//   - sprite <-> layer: sprite.layer / previous / next and the layer's first
//     and last (objects/layer.h); destroying either unlinks.
//   - part -> emitters: part.fx is the head of a list linked through the
//     emitters' own next field; every emitter points back at its sprite and
//     part. The sprite owns its emitters: spritePartsFree destroys them
//     (fxListDestroy). An emitter freed on its own unlinks itself from
//     part.fx (the fx code's business).
//   - sprite <-> body: sprite.physics and the body's sprite field. The sprite
//     owns the body: spriteDestroy clears sprite.physics, then destroys the
//     body. A body freed on its own sets sprite.physics to null first.
// Part pointers stay valid until the part array is replaced as a whole
// (spritePartsAlloc, the copy, the texture split), which destroys the old
// parts' emitters first.
#include <cstdint>

#include "core/atoms.h"
#include "core/maths.h"
#include "script/engine_kinds.h"

struct EngineKindOps;
struct Animation;
struct FxEmitter;
struct Layer;
struct PhysicsBody;
struct Texture;

// Called before or after a sprite's parts are drawn, with the hook data and
// the sprite position plus the layer offset of the copy drawn. The hook data
// is a 32-bit handle (the plugin of "setPlugin"), checked by the hook.
using SpriteDrawHook = void (*)(uint32_t hookData, int32_t x, int32_t y);

struct SpritePart {
    int32_t x = 0, y = 0;  // offset from the sprite position
    // The window of the frame that is drawn; right and bottom exclusive.
    int32_t windowTop = 0, windowBottom = 0, windowLeft = 0, windowRight = 0;
    // window left - hotspot x, window top - hotspot y
    int32_t drawOffsetX = 0, drawOffsetY = 0;
    uint32_t brush = 0;    // brush handle; 0 or dead = the default brush
    uint32_t texture = 0;  // texture handle; 0 or dead = no image
    int32_t frame = 0;     // texture frame, also the row read from the sources
    int32_t direction = 0; // -1, 0, +1
    int32_t startFrame = 0, endFrame = 0;
    uint8_t loop = 0;
    int32_t hotspotX = 0, hotspotY = 0;
    int32_t colliderX0 = 0, colliderY0 = 0, colliderX1 = 0, colliderY1 = 0;  // inclusive
    int32_t filterBits = 0, matchBits = 0;
    FxEmitter* fx = nullptr;  // head of the FX list, owned
    uint8_t shown = 1;
    uint8_t enabled = 1;
    float framePosition = 0.0f;
    int32_t rate = 10;  // frames per second
    // Animation handles (0 = off) and their 0-based channels.
    uint32_t positionSource = 0, windowSource = 0, colliderSource = 0;
    int32_t positionChannel = 0, windowChannel = 0, colliderChannel = 0;
};

struct Sprite {
    int32_t x = 0, y = 0;  // layer coordinates
    Layer* layer = nullptr;
    Sprite* next = nullptr;
    Sprite* previous = nullptr;
    Rect colliderBounds{0, 0, 0, 0};  // relative to the position, inclusive
    int32_t filterBits = 0, matchBits = 0;
    Rect visualBounds{0, 0, 0, 0};  // layer coordinates
    uint8_t colliderBoundsValid = 0;
    uint8_t shown = 1;
    uint8_t occlude = 1;
    int32_t partCount = 0;
    SpritePart* parts = nullptr;  // one managed block of partCount parts
    PhysicsBody* physics = nullptr;  // owned
    SpriteDrawHook beforeDraw = nullptr;
    SpriteDrawHook afterDraw = nullptr;
    uint32_t hookData = 0;
    uint32_t handle = 0;  // the sprite's own object-table handle
    uint32_t owner = 0;   // owner word: a script object handle
};

// ---- records and life ----
void spriteInit(Sprite* sprite);
// A new sprite (kind 12) with its handle; the name is not stored. Null when
// memory runs out.
Sprite* spriteCreate(Atom name);
// Frees the parts with their emitters, the body and the record, and retires
// the handle. Does not unlink from the layer: callers do that first.
void spriteDestroy(Sprite* sprite);
// The live sprite of a handle; null for 0, a stale handle or another kind.
inline Sprite* spriteFromHandle(uint32_t handle) {
    return static_cast<Sprite*>(engineObjectOfKind(handle, kindSprite));
}
// True while the sprite's handle is live (a hook may have freed it).
bool spriteAlive(const Sprite* sprite, uint32_t handle);

void spritePartInit(SpritePart* part);
// Replaces the parts by n fresh ones; on a refused or failed allocation the
// sprite is left with 0 parts.
void spritePartsAlloc(Sprite* sprite, int32_t n);
// Destroys the emitters of every part (last part first) and frees the block.
void spritePartsFree(SpritePart* parts, int32_t count);
// Part i (0-based), null outside 0 .. part count - 1.
SpritePart* spritePart(Sprite* sprite, int32_t i);

// ---- part animation ----
void spritePartPlay(SpritePart* part, int32_t end);
void spritePartPlayLoop(SpritePart* part, int32_t loopStart, int32_t end);
void spritePartStop(SpritePart* part);
void spritePartRevert(SpritePart* part);

// ---- part geometry ----
void spritePartSetHotspot(SpritePart* part, int32_t hx, int32_t hy);
// The frame centre of the texture; the draw offset stays.
void spritePartHotspotDefault(SpritePart* part);
void spritePartSetWindow(SpritePart* part, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void spritePartWindowDefault(SpritePart* part);
void spritePartSetCollider(SpritePart* part, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void spritePartSetColliderSize(SpritePart* part, int32_t w, int32_t h);
void spritePartSetColliderRadius(SpritePart* part, int32_t r);
// Store the animation handle (0 = off) and channel, then sample at once.
void spritePartSetPositionSource(SpritePart* part, uint32_t animation, int32_t channel);
void spritePartSetWindowSource(SpritePart* part, uint32_t animation, int32_t channel);
void spritePartSetColliderSource(SpritePart* part, uint32_t animation, int32_t channel);
// Reads row frame of each live source; a field whose row or channel does not
// exist stays as it is. True when a position or collider source is present.
bool spritePartSample(SpritePart* part);
// The live animation of a source handle; null for 0, stale or another kind.
Animation* spriteAnimationFromHandle(uint32_t handle);

// ---- drawing and bounds ----
// The current layer time step in seconds, read by part animation and
// effects; set by the layer before it draws or steps.
float spriteTimeStep();
void spriteSetTimeStep(float dt);
// Advances, draws and runs the effects of one part; true when the frame
// changed and the part has a position or collider source.
bool spritePartUpdateDraw(SpritePart* part, bool animate, int32_t offsetX, int32_t offsetY, int32_t spriteX,
                          int32_t spriteY, bool hooks);
// One copy of the sprite at the layer offset. Survives hooks that free the
// sprite or replace its parts.
void spriteDraw(Sprite* sprite, bool animate, int32_t offsetX, int32_t offsetY, bool hooks);
void spriteColliderBounds(Sprite* sprite);
void spriteEnsureColliderBounds(Sprite* sprite);
// Empty boxes stay (INT_MAX, INT_MAX, INT_MIN, INT_MIN).
void spriteVisualBounds(Sprite* sprite);
// The plugin chain's "render" / "render_post" with the origin at (x, y);
// hookData is the plugin's handle, a dead one runs nothing.
void pluginRenderHook(uint32_t hookData, int32_t x, int32_t y);
void pluginRenderPostHook(uint32_t hookData, int32_t x, int32_t y);
// Installs both plugin hooks with the plugin handle; 0 removes them.
void spriteSetPlugin(Sprite* sprite, uint32_t pluginHandle);

// ---- effects ----
bool spriteFxFinished(const Sprite* sprite);
bool spritePartFxFinished(const SpritePart* part);
void spriteFxTerminate(Sprite* sprite);
void spritePartFxTerminate(SpritePart* part);
void spriteFxClear(Sprite* sprite);
void spritePartFxClear(SpritePart* part);

// ---- copies and texture splitting ----
// dst gets a copy of src's parts with new emitters of the same parameters;
// nothing happens when src is null or dst itself.
void spriteCopyParts(Sprite* dst, const Sprite* src);
// src's part data onto dst's first min(counts) parts, keeping dst's shown,
// enabled and FX lists; emitter parameters copied pairwise.
void spriteCopyOver(Sprite* dst, const Sprite* src);
// Cuts the texture into 64 x 64 tiles: each fully opaque tile becomes a part
// of opaqueSprite, each other tile with any visible pixel a trimmed part of
// translucentSprite.
void findTileBounds(Texture* texture, Sprite* opaqueSprite, Sprite* translucentSprite);

// Engine-kind operations of kind 12 (destroy unlinks from the layer first).
extern const EngineKindOps spriteKindOps;
