/*
 * Runs sprites as arrays of parts, from creation and playback through drawing and bounds to
 * copying and cutting a texture into tiles. A step that changes a part's frame samples the part's
 * animations for its position, collider and window, and may mark the sprite's cached collider box
 * stale so that it is rebuilt on demand. Animations, textures and brushes are held by handle and
 * looked up at each use, while effect lists belong to their part and go with it. The time step is
 * a single value in layerGlobals.
 */
#include "objects/sprite.h"

#include <new>

#include "core/diagnostics.h"
#include "core/int_math.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "objects/animation.h"
#include "objects/fx.h"
#include "objects/game_object.h"
#include "objects/layer.h"
#include "objects/objects_messages.h"
#include "objects/physics.h"
#include "render/brush.h"
#include "render/rect_draw.h"
#include "render/texture.h"
#include "script/engine_kinds.h"

namespace {

// Starting values for a minimum and a maximum, so the first part counted replaces them. If no part
// counts, the box stays inverted, with x0 above x1, and that is how an empty box looks.
constexpr int32_t kEmptyLow = INT32_MAX;
constexpr int32_t kEmptyHigh = INT32_MIN;

// The largest part array whose byte size is still a block size.
constexpr int32_t kMaxParts = int32_t(recordCountLimit(int64_t(sizeof(SpritePart))));

inline int32_t minInt32(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t maxInt32(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

// ---- records and life ----

void spriteInit(Sprite* sprite) {
    // The assignment below resets every field, so the handle is carried across it to keep the
    // sprite's entry in the object table usable. Nothing is released here: a sprite that holds
    // parts or a body must give them up first.
    uint32_t handle = sprite->handle;
    *sprite = Sprite();
    sprite->handle = handle;
    memSetKind(sprite, kindSprite);
}

Sprite* spriteCreate(Atom) {
    void* block = memAllocDefault(int32_t(sizeof(Sprite)));
    if (!block) return nullptr;
    Sprite* s = new (block) Sprite();
    spriteInit(s);
    // By now the block is constructed and carries its kind, so a lookup by handle finds a complete
    // sprite.
    s->handle = objectTableAdd(s);
    return s;
}

void spriteDestroy(Sprite* sprite) {
    if (!sprite) return;
    // The handle goes first, so spriteAlive already answers false while the parts and the body are
    // torn down.
    objectTableRemove(sprite->handle);
    SpritePart* parts = sprite->parts;
    int32_t count = sprite->partCount;
    // The array is detached before it is freed, so code reached from the effects' teardown finds a
    // sprite with no parts and not a half-freed array.
    sprite->parts = nullptr;
    sprite->partCount = 0;
    spritePartsFree(parts, count);
    PhysicsBody* body = sprite->physics;
    sprite->physics = nullptr;  // so the body leaves the sprite alone
    physicsDestroy(body);
    // The sprite was built by placement new in a plain block, so its destructor has to be called
    // by hand before the memory is given back.
    sprite->~Sprite();
    memFree(sprite);
}

// Compares the pointer without following it, so it may be asked about a sprite that has been
// freed. The handle must have been saved beforehand, because reading it from a freed sprite would
// defeat the test. Handle 0 is never alive.
bool spriteAlive(const Sprite* sprite, uint32_t handle) { return handle && objectTableGet(handle) == sprite; }

void spritePartInit(SpritePart* part) { *part = SpritePart(); }

// The old parts are dropped in every case, before n is looked at. A count of 0 or less, one above
// kMaxParts, or a failed allocation leaves the sprite with no parts, so callers must loop to
// partCount and not to the n they asked for.
void spritePartsAlloc(Sprite* sprite, int32_t n) {
    SpritePart* old = sprite->parts;
    int32_t oldCount = sprite->partCount;
    sprite->partCount = 0;
    sprite->parts = nullptr;
    sprite->colliderBoundsValid = 0;
    spritePartsFree(old, oldCount);
    if (n <= 0) return;
    if (n > kMaxParts) {
        diagWarningHere(ObjectsMsg::tooManyParts, n, kMaxParts);
        return;
    }
    // The product is taken in 64 bits, and the limit above keeps it within what the 32-bit size
    // can hold.
    void* block = memAllocDefault(int32_t(int64_t(n) * int64_t(sizeof(SpritePart))));
    if (!block) return;
    SpritePart* parts = static_cast<SpritePart*>(block);
    for (int32_t i = 0; i < n; i++) new (&parts[i]) SpritePart();
    sprite->parts = parts;
    sprite->partCount = n;
}

// Takes the array and its count separately because callers have already detached them from the
// sprite. Each part's effect list is destroyed before the block that points to it is freed.
void spritePartsFree(SpritePart* parts, int32_t count) {
    if (!parts) return;
    for (int32_t i = count - 1; i >= 0; i--) {
        FxEmitter* head = parts[i].fx;
        parts[i].fx = nullptr;
        fxListDestroy(head);
    }
    memFree(parts);
}

SpritePart* spritePart(Sprite* sprite, int32_t i) {
    if (!sprite || i < 0 || i >= sprite->partCount) return nullptr;
    return &sprite->parts[i];
}

// ---- part animation ----

void spritePartPlay(SpritePart* p, int32_t end) {
    p->startFrame = p->frame;
    p->framePosition = float(p->frame);
    p->endFrame = end;
    // The direction follows from the current frame: from 5 to 2 it is -1. When the part is already
    // at the end frame it is 0 and nothing plays.
    p->direction = end > p->frame ? 1 : end < p->frame ? -1 : 0;
    p->loop = 0;
}

void spritePartPlayLoop(SpritePart* p, int32_t loopStart, int32_t end) {
    // This call must come first, as it sets startFrame to the current frame and clears loop. The
    // first run still begins at the current frame: at frame 0 with loopStart 3 and end 7, the part
    // plays 0 to 7 and afterwards repeats from 3.
    spritePartPlay(p, end);
    p->startFrame = loopStart;
    p->loop = 1;
}

void spritePartStop(SpritePart* p) { p->direction = 0; }

// Swaps the ends and turns round without moving the frame: a part at 5 on its way from 2 to 8
// heads back to 2. A stopped part stays stopped, since its direction is 0.
void spritePartRevert(SpritePart* p) {
    p->direction = -p->direction;
    int32_t start = p->startFrame;
    p->startFrame = p->endFrame;
    p->endFrame = start;
}

// ---- part geometry ----

void spritePartSetHotspot(SpritePart* p, int32_t hx, int32_t hy) {
    p->hotspotX = hx;
    p->hotspotY = hy;
    // The draw offset is the window's corner minus the hotspot, and must be renewed when either
    // changes. Window left 10 with hotspot 4 gives 6.
    p->drawOffsetX = intSub(p->windowLeft, hx);
    p->drawOffsetY = intSub(p->windowTop, hy);
}

// Puts the hotspot at half the frame size, rounded down, or at 0 without a texture. The draw
// offsets are not renewed here, so a window call has to follow.
void spritePartHotspotDefault(SpritePart* p) {
    Texture* t = textureFromHandle(p->texture);
    p->hotspotX = t ? t->bitmap.frameWidth >> 1 : 0;
    p->hotspotY = t ? t->bitmap.frameHeight >> 1 : 0;
}

void spritePartSetWindow(SpritePart* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    p->windowLeft = x0;
    p->windowTop = y0;
    p->windowRight = x1;
    p->windowBottom = y1;
    p->drawOffsetX = intSub(x0, p->hotspotX);
    p->drawOffsetY = intSub(y0, p->hotspotY);
}

void spritePartWindowDefault(SpritePart* p) {
    int32_t w = 0, h = 0;
    if (Texture* t = textureFromHandle(p->texture)) {
        const Bitmap& b = t->bitmap;
        // A bitmap with a frame count of 0 has no frame size to use, so its whole size becomes the
        // window. Without a texture the window is empty.
        w = b.frameTotal != 0 ? b.frameWidth : b.width;
        h = b.frameTotal != 0 ? b.frameHeight : b.height;
    }
    p->windowLeft = 0;
    p->windowTop = 0;
    p->windowRight = w;
    p->windowBottom = h;
    p->drawOffsetX = intNeg(p->hotspotX);
    p->drawOffsetY = intNeg(p->hotspotY);
}

void spritePartSetCollider(SpritePart* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    p->colliderX0 = x0;
    p->colliderY0 = y0;
    p->colliderX1 = x1;
    p->colliderY1 = y1;
}

// The sizes reach out to both sides of the part's position: w of 8 gives -8 to 8, a box 16 wide.
void spritePartSetColliderSize(SpritePart* p, int32_t w, int32_t h) {
    spritePartSetCollider(p, intNeg(w), intNeg(h), w, h);
}

void spritePartSetColliderRadius(SpritePart* p, int32_t r) { spritePartSetCollider(p, intNeg(r), intNeg(r), r, r); }

// Null for handle 0, for a handle no longer in the table and for an object of another kind, so a
// source that has gone away simply stops driving the part.
Animation* spriteAnimationFromHandle(uint32_t handle) {
    void* object = handle ? objectTableGet(handle) : nullptr;
    return object && memKind(object) == kindAnimation ? static_cast<Animation*>(object) : nullptr;
}

void spritePartSetPositionSource(SpritePart* p, uint32_t animation, int32_t channel) {
    p->positionSource = animation;
    p->positionChannel = channel;
    // Sampling at once brings the part in line with its current frame; otherwise the new source
    // would show only after the next frame change.
    spritePartSample(p);
}

void spritePartSetWindowSource(SpritePart* p, uint32_t animation, int32_t channel) {
    p->windowSource = animation;
    p->windowChannel = channel;
    spritePartSample(p);
}

void spritePartSetColliderSource(SpritePart* p, uint32_t animation, int32_t channel) {
    p->colliderSource = animation;
    p->colliderChannel = channel;
    spritePartSample(p);
}

// Copies position, collider and window for the current frame from whichever sources still exist.
// When a source has no value for the frame, the part keeps what it had. True means a position or
// collider source is present, even if neither gave a value.
bool spritePartSample(SpritePart* p) {
    Animation* position = spriteAnimationFromHandle(p->positionSource);
    Animation* collider = spriteAnimationFromHandle(p->colliderSource);
    Animation* window = spriteAnimationFromHandle(p->windowSource);
    if (position) {
        AnimationPoint pt;
        if (animationGetPoint(position, p->frame, p->positionChannel, &pt)) {
            p->x = pt.x;
            p->y = pt.y;
        }
    }
    if (collider) {
        AnimationRect r;
        if (animationGetRect(collider, p->frame, p->colliderChannel, &r)) {
            spritePartSetCollider(p, r.x0, r.y0, r.x1, r.y1);
        }
    }
    if (window) {
        AnimationRect r;
        if (animationGetRect(window, p->frame, p->windowChannel, &r)) spritePartSetWindow(p, r.x0, r.y0, r.x1, r.y1);
    }
    // The window is left out because it does not enter the collider box, and this answer decides
    // whether that box is rebuilt.
    return position || collider;
}

// ---- drawing and bounds ----

float spriteTimeStep() { return layerGlobals.timeStep; }
// One step serves all sprites. At 0, spritePartUpdateDraw neither advances frames nor steps
// effects.
void spriteSetTimeStep(float dt) { layerGlobals.timeStep = dt; }

bool spritePartUpdateDraw(SpritePart* p, bool animate, int32_t ox, int32_t oy, int32_t sx, int32_t sy, bool hooks) {
    float dt = layerGlobals.timeStep;
    if (dt == 0.0f) animate = false;
    bool changed = false;
    if (animate && p->direction != 0) {
        // The rate is frames per unit of time: rate 8 over a step of 0.25 moves position 3 to 5.
        float pos = float(intMul(p->rate, p->direction)) * dt + p->framePosition;
        int32_t i = floatToInt(pos);
        // Kept even when the whole frame does not change, so steps smaller than one frame add up.
        p->framePosition = pos;
        if (i != p->frame) {
            float fraction = pos - float(i);
            if (p->direction < 0) {
                // The test is strict, so the end frame itself is shown and the run ends only once
                // the position has passed it.
                if (i < p->endFrame) {
                    p->direction = 0;
                    i = p->endFrame;
                }
            } else if (i > p->endFrame) {
                p->direction = 0;
                i = p->endFrame;
            }
            // Direction 0 here means the end was just passed. A loop restarts at startFrame and
            // works out its direction afresh; equal ends leave it stopped. With a loop from 3 to
            // 7, reaching 9 sets the frame to 3: whole frames of overshoot are dropped and only
            // the fraction is carried over.
            if (p->direction == 0 && p->loop) {
                i = p->startFrame;
                p->direction = p->endFrame > p->startFrame ? 1 : p->endFrame < p->startFrame ? -1 : 0;
            }
            p->frame = i;
            p->framePosition = float(i) + fraction;
            changed = spritePartSample(p);
        }
    }
    if (p->shown && p->texture) {
        if (Texture* texture = textureFromHandle(p->texture)) {
            brushSelect(brushFromHandle(p->brush));
            brushSetTexture(texture);
            // The renderer takes the window's far corner, so a window that does
            // not start at 0 (a split tile) is drawn whole.
            brushDrawSprite(intSum(ox, sx, p->x, p->drawOffsetX), intSum(oy, sy, p->y, p->drawOffsetY),
                            p->windowLeft, p->windowTop, p->windowRight, p->windowBottom, p->frame);
        }
    }
    // Effects do not depend on shown or on the texture, so those of a hidden part still run. p->fx
    // is read again after the step, so the drawing uses whatever list the part holds by then.
    if (p->fx) {
        int32_t ex = intAdd(sx, p->x), ey = intAdd(sy, p->y);
        if (animate) fxStep(p->fx, dt, ox, oy, ex, ey);
        if (hooks && p->fx) fxDraw(p->fx, ox, oy, ex, ey);
    }
    return changed;
}

void spriteDraw(Sprite* s, bool animate, int32_t ox, int32_t oy, bool hooks) {
    // Saved before the hook runs, because afterwards s may no longer be readable.
    uint32_t handle = s->handle;
    if (hooks && s->beforeDraw) {
        s->beforeDraw(s->hookData, intAdd(s->x, ox), intAdd(s->y, oy));
        if (!spriteAlive(s, handle)) return;  // the hook freed it
    }
    bool any = false;
    // Effects and brushes run no scripts, so the array stays put while the
    // parts are drawn.
    for (int32_t i = 0; i < s->partCount; i++) {
        SpritePart* p = &s->parts[i];
        if (p->enabled && spritePartUpdateDraw(p, animate, ox, oy, s->x, s->y, hooks)) any = true;
    }
    // Sampling may have moved a part or its collider, so the cached box no longer holds.
    if (any) s->colliderBoundsValid = 0;
    // Nothing reads s after this call, so the hook may free the sprite.
    if (hooks && s->afterDraw) s->afterDraw(s->hookData, intAdd(s->x, ox), intAdd(s->y, oy));
}

// The box is relative to the sprite: s->x and s->y are not added, so moving the sprite does not
// make it stale. Parts at x 0 and 10 with colliders from -4 to 4 give -4 to 14. Disabled parts and
// parts with neither filter nor match bits are passed over, and the sprite's own bits become the
// union of the rest.
void spriteColliderBounds(Sprite* s) {
    Rect b{kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh};
    int32_t filter = 0, match = 0;
    for (int32_t i = 0; i < s->partCount; i++) {
        const SpritePart& p = s->parts[i];
        if (!p.enabled || (p.filterBits == 0 && p.matchBits == 0)) continue;
        filter |= p.filterBits;
        match |= p.matchBits;
        b.x0 = minInt32(b.x0, intAdd(p.x, p.colliderX0));
        b.y0 = minInt32(b.y0, intAdd(p.y, p.colliderY0));
        b.x1 = maxInt32(b.x1, intAdd(p.x, p.colliderX1));
        b.y1 = maxInt32(b.y1, intAdd(p.y, p.colliderY1));
    }
    s->colliderBounds = b;
    s->filterBits = filter;
    s->matchBits = match;
    s->colliderBoundsValid = 1;
}

// Call this before reading the box or the sprite's combined bits; it costs nothing while they are
// current.
void spriteEnsureColliderBounds(Sprite* s) {
    if (!s->colliderBoundsValid) spriteColliderBounds(s);
}

// Unlike the collider box, this one includes the sprite's position and is worked out anew at each
// call, so it is right only until the sprite or a part changes.
void spriteVisualBounds(Sprite* s) {
    Rect b{kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh};
    bool counted = false;
    for (int32_t i = 0; i < s->partCount; i++) {
        const SpritePart& p = s->parts[i];
        if (!p.enabled || !p.shown) continue;
        int32_t left = intAdd(p.x, p.drawOffsetX), top = intAdd(p.y, p.drawOffsetY);
        int32_t right = intAdd(left, intSub(p.windowRight, p.windowLeft));
        int32_t bottom = intAdd(top, intSub(p.windowBottom, p.windowTop));
        b.x0 = minInt32(b.x0, left);
        b.y0 = minInt32(b.y0, top);
        b.x1 = maxInt32(b.x1, right);
        b.y1 = maxInt32(b.y1, bottom);
        counted = true;
    }
    // With nothing counted the box keeps its empty limits; adding the position would shift them
    // away from the values that mark it empty.
    if (counted) {
        b.x0 = intAdd(b.x0, s->x);
        b.x1 = intAdd(b.x1, s->x);
        b.y0 = intAdd(b.y0, s->y);
        b.y1 = intAdd(b.y1, s->y);
    }
    s->visualBounds = b;
}

// The two hooks differ only in the last argument, false before the sprite is drawn and true after
// it.
void pluginRenderHook(uint32_t hookData, int32_t x, int32_t y) { pluginChainRun(hookData, x, y, false); }
void pluginRenderPostHook(uint32_t hookData, int32_t x, int32_t y) { pluginChainRun(hookData, x, y, true); }

// The handle and both hooks change together, since the hooks get the plugin only through hookData.
// Handle 0 removes both.
void spriteSetPlugin(Sprite* s, uint32_t pluginHandle) {
    s->hookData = pluginHandle;
    s->beforeDraw = pluginHandle ? pluginRenderHook : nullptr;
    s->afterDraw = pluginHandle ? pluginRenderPostHook : nullptr;
}

// ---- effects ----

bool spritePartFxFinished(const SpritePart* p) { return fxListFinished(p->fx); }

// A sprite without parts counts as finished.
bool spriteFxFinished(const Sprite* s) {
    for (int32_t i = 0; i < s->partCount; i++) {
        if (!spritePartFxFinished(&s->parts[i])) return false;
    }
    return true;
}

void spritePartFxTerminate(SpritePart* p) {
    fxListTerminate(p->fx);
}

void spriteFxTerminate(Sprite* s) {
    for (int32_t i = 0; i < s->partCount; i++) spritePartFxTerminate(&s->parts[i]);
}

void spritePartFxClear(SpritePart* p) {
    fxListClear(p->fx);
}

void spriteFxClear(Sprite* s) {
    for (int32_t i = 0; i < s->partCount; i++) spritePartFxClear(&s->parts[i]);
}

// ---- copies and texture splitting ----

void spriteCopyParts(Sprite* dst, const Sprite* src) {
    // Copying a sprite onto itself must stop here, because the allocation below would free the
    // very parts to be read.
    if (!dst || !src || src == dst) return;
    int32_t n = src->partCount;
    const SpritePart* from = src->parts;
    spritePartsAlloc(dst, n);
    dst->filterBits = src->filterBits;
    dst->matchBits = src->matchBits;
    dst->colliderBoundsValid = 0;
    // Bounded by what was really allocated, which is 0 when the allocation failed.
    for (int32_t i = 0; i < dst->partCount; i++) {
        dst->parts[i] = from[i];
        // The assignment also copied the source's list pointer. It is cleared so that two parts
        // never own one list, and the effects are then copied for this part.
        dst->parts[i].fx = nullptr;
        fxListCopyOnto(dst, &dst->parts[i], from[i].fx);
    }
}

// Overwrites the parts both sprites have and leaves the part count alone: 5 parts copied over 3
// change just those 3. Each target part keeps its own shown and enabled marks and its own effect
// list, which only takes over the source's parameters.
void spriteCopyOver(Sprite* dst, const Sprite* src) {
    if (!dst || !src) return;
    int32_t n = minInt32(dst->partCount, src->partCount);
    dst->colliderBoundsValid = 0;
    if (src == dst) return;  // every field onto itself
    for (int32_t i = 0; i < n; i++) {
        SpritePart& d = dst->parts[i];
        uint8_t shown = d.shown, enabled = d.enabled;
        FxEmitter* fx = d.fx;
        d = src->parts[i];
        d.shown = shown;
        d.enabled = enabled;
        d.fx = fx;
        fxListCopyParams(fx, src->parts[i].fx);
    }
}

namespace {

constexpr int32_t kTile = 64;

enum TileClass : uint8_t { tileEmpty, tileOpaque, tileTranslucent };

struct TileInfo {
    TileClass kind;
    int32_t x0, y0, x1, y1;
};

// Finds the smallest box round the pixels with non-zero alpha. A single pixel below 255, clear
// ones included, makes the tile translucent.
TileInfo tileScan(const Bitmap& b, int32_t tx, int32_t ty, int32_t w, int32_t h) {
    TileInfo t{tileEmpty, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    bool allOpaque = true;
    for (int32_t y = 0; y < h; y++) {
        // The pitch counts bytes, so rows are stepped through a char pointer before the column is
        // added in whole pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(b.pixels) +
                                                                (ty + y) * b.pitch) + tx;
        for (int32_t x = 0; x < w; x++) {
            uint32_t alpha = row[x] >> 24;
            if (alpha != 255) allOpaque = false;
            if (alpha == 0) continue;
            t.x0 = minInt32(t.x0, x);
            t.x1 = maxInt32(t.x1, x);
            t.y0 = minInt32(t.y0, y);
            t.y1 = maxInt32(t.y1, y);
        }
    }
    // No pixel counted leaves x1 at its negative start. The test must come before tx is added.
    if (t.x1 < 0) return TileInfo{tileEmpty, 0, 0, 0, 0};
    t.kind = allOpaque ? tileOpaque : tileTranslucent;
    t.x0 += tx;
    // The far edges are one past the last pixel: in the tile at 64, pixels 0 to 9 give 64 to 74.
    t.x1 += tx + 1;
    t.y0 += ty;
    t.y1 += ty + 1;
    return t;
}

// Position, hotspot and window corner are all the same point, so the draw offset is 0 and the tile
// appears where it lay in the texture, relative to the sprite.
void tilePart(SpritePart* p, uint32_t texture, const TileInfo& t) {
    p->texture = texture;
    p->x = t.x0;
    p->y = t.y0;
    p->hotspotX = t.x0;
    p->hotspotY = t.y0;
    p->windowLeft = t.x0;
    p->windowTop = t.y0;
    p->windowRight = t.x1;
    p->windowBottom = t.y1;
    p->drawOffsetX = 0;
    p->drawOffsetY = 0;
}

}  // namespace

// Works in two passes, because the part arrays need their sizes first: tiles are scanned and
// counted, then the parts are filled from the stored results. Empty tiles get no part. A texture
// without pixels leaves both sprites with no parts.
void findTileBounds(Texture* texture, Sprite* opaqueSprite, Sprite* translucentSprite) {
    if (!texture || !opaqueSprite || !translucentSprite) return;
    const Bitmap& b = texture->bitmap;
    int32_t width = b.pixels ? b.width : 0, height = b.pixels ? b.height : 0;
    // Rounded up so a partial tile at the edge counts: a width of 130 gives 3 columns, the last
    // one 2 pixels wide.
    int32_t cols = width > 0 ? (width + kTile - 1) / kTile : 0;
    int32_t rows = height > 0 ? (height + kTile - 1) / kTile : 0;
    int32_t tiles = cols * rows;
    TileInfo* info = tiles ? static_cast<TileInfo*>(memHeapAlloc(size_t(tiles) * sizeof(TileInfo))) : nullptr;
    int32_t opaque = 0, translucent = 0;
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < cols; c++) {
            int32_t tx = c * kTile, ty = r * kTile;
            TileInfo t = tileScan(b, tx, ty, minInt32(kTile, width - tx), minInt32(kTile, height - ty));
            info[r * cols + c] = t;
            if (t.kind == tileOpaque) opaque++;
            if (t.kind == tileTranslucent) translucent++;
        }
    }
    spritePartsAlloc(opaqueSprite, opaque);
    if (translucentSprite != opaqueSprite) spritePartsAlloc(translucentSprite, translucent);
    opaqueSprite->colliderBoundsValid = 0;
    translucentSprite->colliderBoundsValid = 0;
    int32_t nextOpaque = 0, nextTranslucent = 0;
    for (int32_t i = 0; i < tiles; i++) {
        const TileInfo& t = info[i];
        // The check against partCount matters when the allocation failed and the sprite has no
        // parts to fill.
        if (t.kind == tileOpaque && nextOpaque < opaqueSprite->partCount) {
            tilePart(&opaqueSprite->parts[nextOpaque++], texture->handle, t);
        } else if (t.kind == tileTranslucent && nextTranslucent < translucentSprite->partCount) {
            tilePart(&translucentSprite->parts[nextTranslucent++], texture->handle, t);
        }
    }
    if (info) memHeapFree(info);
}

// ---- engine kind ----

namespace {

void spriteKindDestroy(void* object) {
    Sprite* s = static_cast<Sprite*>(object);
    // spriteDestroy does not take the sprite off its layer, so that has to happen here, while the
    // sprite is still whole.
    spriteLayerRemove(s);
    spriteDestroy(s);
}
uint32_t spriteKindOwner(void* object) { return static_cast<Sprite*>(object)->owner; }
void spriteKindSetOwner(void* object, uint32_t owner) { static_cast<Sprite*>(object)->owner = owner; }

}  // namespace

const EngineKindOps spriteKindOps = {.destroy = spriteKindDestroy, .owner = spriteKindOwner, .setOwner = spriteKindSetOwner};
