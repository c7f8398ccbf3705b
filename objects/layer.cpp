/*
 * Keeps the layers in a global list, each with its own list of sprites in drawing order, and
 * draws, steps and clips them. Drawing puts the sprite handles on a shared stack and looks each
 * one up again before use, because plug-in callbacks may destroy sprites or the layer itself.
 * Collision links are stored on both layers of a pair, so a dying layer can find and clear its
 * partners' entries. Destroying one layer sets its sprites free, while freeing all layers destroys
 * the sprites as well.
 */
#include "objects/layer.h"

#include <new>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "objects/hooks.h"
#include "objects/physics.h"
#include "objects/sprite.h"
#include "render/render_state.h"
#include "script/engine_kinds.h"

// Holds the layer list in creation order and the time step computed last, which each draw or
// physics step overwrites.
LayerGlobals layerGlobals;

namespace {

// The sprite handles of the walks in progress: a walk pushes its snapshot at
// the top and pops it when done, so a hook may start another walk.
struct LayerWalkStack {
    uint32_t* handles = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
LayerWalkStack walkStack;

// Pushes the layer's sprite handles; false (nothing pushed) when the stack
// cannot grow.
bool walkPush(const Layer* layer, int32_t* base, int32_t* count) {
    int32_t n = 0;
    for (const Sprite* s = layer->firstSprite; s; s = s->next) n++;
    int64_t need = int64_t(walkStack.count) + n;
    if (need > INT32_MAX / 4) return false;
    if (need > walkStack.capacity) {
        // At least doubles: with capacity 100, a need of 120 grows to 200 and a need of 250 to
        // 250. When doubling would pass the limit, the exact need is taken, which has already been
        // tested against it.
        int64_t grown = need > int64_t(walkStack.capacity) * 2 ? need : int64_t(walkStack.capacity) * 2;
        if (grown > INT32_MAX / 4) grown = need;
        walkStack.handles =
            static_cast<uint32_t*>(memHeapRealloc(walkStack.handles, size_t(grown) * sizeof(uint32_t)));
        walkStack.capacity = int32_t(grown);
    }
    *base = walkStack.count;
    *count = n;
    uint32_t* out = walkStack.handles + walkStack.count;
    for (const Sprite* s = layer->firstSprite; s; s = s->next) *out++ = s->handle;
    walkStack.count += n;
    return true;
}

// Walks must end in the reverse order of their start, since everything above the base is dropped.
void walkPop(int32_t base) { walkStack.count = base; }

// The pointer is only compared, not followed, so this may be asked about a layer that has already
// been freed.
bool layerAlive(const Layer* layer, uint32_t handle) { return handle && objectTableGet(handle) == layer; }

bool linksHas(const LayerLinks& links, const Layer* layer) {
    for (int32_t i = 0; i < links.count; i++) {
        if (links.items[i] == layer) return true;
    }
    return false;
}

void linksAppend(LayerLinks& links, Layer* layer) {
    if (links.count == links.capacity) {
        int32_t grown = links.capacity ? links.capacity * 2 : 4;
        links.items = static_cast<Layer**>(memHeapRealloc(links.items, size_t(grown) * sizeof(Layer*)));
        links.capacity = grown;
    }
    links.items[links.count++] = layer;
}

void linksRemoveFirst(LayerLinks& links, const Layer* layer) {
    for (int32_t i = 0; i < links.count; i++) {
        if (links.items[i] != layer) continue;
        // Closes the gap by shifting, which keeps the remaining links in order.
        for (int32_t j = i + 1; j < links.count; j++) links.items[j - 1] = links.items[j];
        links.count--;
        return;
    }
}

void linksRemoveAll(LayerLinks& links, const Layer* layer) {
    int32_t kept = 0;
    for (int32_t i = 0; i < links.count; i++) {
        // Compacts in place: kept never passes i, so no unread entry is overwritten. Removing A
        // from A, B, A, C leaves B, C.
        if (links.items[i] != layer) links.items[kept++] = links.items[i];
    }
    links.count = kept;
}

void linksFree(LayerLinks& links) {
    if (links.items) memHeapFree(links.items);
    links = LayerLinks();
}

void layerUnlinkFromList(Layer* layer) {
    if (layer->previous) layer->previous->next = layer->next;
    if (layer->next) layer->next->previous = layer->previous;
    if (layerGlobals.head == layer) layerGlobals.head = layer->next;
    if (layerGlobals.tail == layer) layerGlobals.tail = layer->previous;
    layer->previous = layer->next = nullptr;
}

void layerFreeRecord(Layer* layer) {
    // The handle is retired before the memory goes, so no lookup can return a freed layer. The
    // destructor is called by hand because layerCreate built the record in a raw block.
    objectTableRemove(layer->handle);
    layer->~Layer();
    memFree(layer);
}

// The clipper test of one copy: touching counts.
bool copyVisible(const Sprite* s, const Layer* layer, int32_t ox, int32_t oy) {
    const Rect& v = s->visualBounds;
    const Rect& c = layer->clipper;
    if (v.x0 == INT32_MAX && v.x1 == INT32_MIN) return false;  // no part counted
    // Summed in 64 bits so that large offsets cannot overflow. Bounds 0 to 10 at offset 100 end at
    // 110 and still count for a clipper that starts at 110.
    return int64_t(v.x0) + ox <= c.x1 && int64_t(v.y0) + oy <= c.y1 && int64_t(v.x1) + ox >= c.x0 &&
           int64_t(v.y1) + oy >= c.y0;
}

// Draws the copies of one sprite; false when a hook freed the layer.
bool drawSprite(Layer* layer, uint32_t layerHandle, Sprite* s, bool hooks) {
    if (!s->shown) return true;
    if (s->occlude) spriteVisualBounds(s);
    // True for the first copy really drawn and false for the others, so a wrapped sprite does not
    // animate several times in one draw.
    bool animate = true;
    uint32_t handle = s->handle;
    // Only a plug-in runs script code: without one the sprite and the layer
    // outlive the draw.
    bool scripted = hooks && (s->beforeDraw || s->afterDraw);
    // Read once before any hook runs, so a hook that scrolls the layer does not pull this sprite's
    // copies apart.
    int32_t ox = layer->offsetX, oy = layer->offsetY, wrap = layer->wrapWidth;
    // With offset 10 and wrap width 640 the copies lie at 10, -630 and 650; with width 0 they
    // would coincide, so only the first is drawn.
    const int32_t copies[3] = {ox, intSub(ox, wrap), intAdd(ox, wrap)};
    for (int32_t k = 0; k < (wrap != 0 ? 3 : 1); k++) {
        if (s->occlude && !copyVisible(s, layer, copies[k], oy)) continue;
        spriteDraw(s, animate, copies[k], oy, hooks);
        animate = false;
        if (!scripted) continue;
        // The layer is tested first because its loss ends the whole walk; a sprite that was
        // destroyed or moved away ends only its own copies.
        if (!layerAlive(layer, layerHandle)) return false;
        if (!spriteAlive(s, handle) || s->layer != layer) return true;
    }
    return true;
}

bool clampInto(const Rect& r, int32_t* x, int32_t* y) {
    // Both edges are inside: for 0 to 640, 640 stays and 700 becomes 640.
    int32_t nx = *x < r.x0 ? r.x0 : *x > r.x1 ? r.x1 : *x;
    int32_t ny = *y < r.y0 ? r.y0 : *y > r.y1 ? r.y1 : *y;
    bool changed = nx != *x || ny != *y;
    *x = nx;
    *y = ny;
    return changed;
}

void clipInto(const Rect& r, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    Rect out;
    rectIntersect(out, Rect{*x0, *y0, *x1, *y1}, r);
    *x0 = out.x0;
    *y0 = out.y0;
    *x1 = out.x1;
    *y1 = out.y1;
}

}  // namespace

// ---- life of a layer ----

void layerInit(Layer* layer) {
    // The reset below overwrites the whole record, so the handle is carried across. List
    // neighbours are lost too, which is why layerCreate links the layer only after this call.
    uint32_t handle = layer->handle;
    *layer = Layer();
    layer->handle = handle;
    // layerFromHandle recognises a layer by this kind.
    memSetKind(layer, kindLayer);
    int32_t w = 0, h = 0;
    objectsHooks.screenSize(&w, &h);
    layer->viewport = Rect{0, 0, w, h};
    layer->clipper = Rect{0, 0, w, h};
}

Layer* layerCreate(Atom) {
    void* block = memAllocDefault(int32_t(sizeof(Layer)));
    if (!block) return nullptr;
    Layer* layer = new (block) Layer();
    layerInit(layer);
    layer->handle = objectTableAdd(layer);
    layer->previous = layerGlobals.tail;
    if (layerGlobals.tail) layerGlobals.tail->next = layer;
    else layerGlobals.head = layer;
    layerGlobals.tail = layer;
    return layer;
}

void layerDestroy(Layer* layer) {
    if (!layer) return;
    layerUnlinkFromList(layer);
    // The sprites outlive the layer, left without one.
    layerClearSprites(layer, false);
    for (int32_t i = 0; i < layer->including.count; i++) {
        Layer* m = layer->including.items[i];
        // A layer linked to itself is skipped, as its own arrays are freed just below.
        if (m != layer) linksRemoveAll(m->included, layer);
    }
    for (int32_t i = 0; i < layer->included.count; i++) {
        Layer* m = layer->included.items[i];
        if (m != layer) linksRemoveAll(m->including, layer);
    }
    layerFreeLinks(layer);
    layerFreeRecord(layer);
}

void layerFreeLinks(Layer* layer) {
    linksFree(layer->included);
    linksFree(layer->including);
}

void layersFreeAll() {
    Layer* layer = layerGlobals.head;
    // Emptied first, so nothing run while sprites are destroyed can reach a half-freed list.
    // Partners' links need no clearing because every layer goes.
    layerGlobals.head = layerGlobals.tail = nullptr;
    while (layer) {
        Layer* next = layer->next;
        layerClearSprites(layer, true);
        layerFreeLinks(layer);
        layerFreeRecord(layer);
        layer = next;
    }
}

void layerClearSprites(Layer* layer, bool destroy) {
    Sprite* s = layer->firstSprite;
    layer->firstSprite = layer->lastSprite = nullptr;
    while (s) {
        Sprite* next = s->next;
        // Each sprite is fully unlinked before it may be destroyed, with its successor already
        // read.
        s->layer = nullptr;
        s->next = s->previous = nullptr;
        if (destroy) spriteDestroy(s);
        s = next;
    }
}

Layer* layerFromHandle(uint32_t handle) {
    void* object = handle ? objectTableGet(handle) : nullptr;
    return object && memKind(object) == kindLayer ? static_cast<Layer*>(object) : nullptr;
}

// ---- sprite order ----

void spriteLayerRemove(Sprite* s) {
    if (Layer* layer = s->layer) {
        if (layer->firstSprite == s) layer->firstSprite = s->next;
        if (layer->lastSprite == s) layer->lastSprite = s->previous;
    }
    if (s->previous) s->previous->next = s->next;
    if (s->next) s->next->previous = s->previous;
    s->layer = nullptr;
    s->previous = s->next = nullptr;
}

void spriteLayerAppend(Sprite* s, Layer* layer) {
    // Removing first lets a sprite change layers or move to the end of its own; with a null layer
    // only the removal happens.
    spriteLayerRemove(s);
    if (!layer) return;
    s->layer = layer;
    s->previous = layer->lastSprite;
    s->next = nullptr;
    if (layer->firstSprite) layer->lastSprite->next = s;
    else layer->firstSprite = s;
    layer->lastSprite = s;
}

void spriteLayerPrepend(Sprite* s, Layer* layer) {
    spriteLayerRemove(s);
    if (!layer) return;
    s->layer = layer;
    s->next = layer->firstSprite;
    s->previous = nullptr;
    if (layer->lastSprite) layer->firstSprite->previous = s;
    else layer->lastSprite = s;
    layer->firstSprite = s;
}

void spriteLayerInsertBefore(Sprite* s, Sprite* r) {
    if (!r || r == s || !r->layer) return;
    Layer* layer = r->layer;
    spriteLayerRemove(s);
    // Tested after the removal, which may have made r the first: in the list s, r, taking s out
    // leaves r without a predecessor, and the code below needs one.
    if (layer->firstSprite == r) {
        spriteLayerPrepend(s, layer);
        return;
    }
    Sprite* p = r->previous;
    s->layer = layer;
    p->next = s;
    s->previous = p;
    s->next = r;
    r->previous = s;
}

void spriteLayerInsertAfter(Sprite* s, Sprite* r) {
    if (!r || r == s || !r->layer) return;
    Layer* layer = r->layer;
    spriteLayerRemove(s);
    // The mirror case: in the list r, s, taking s out makes r the last, so there is no successor
    // to link to.
    if (layer->lastSprite == r) {
        spriteLayerAppend(s, layer);
        return;
    }
    Sprite* n = r->next;
    s->layer = layer;
    n->previous = s;
    s->previous = r;
    s->next = n;
    r->next = s;
}

int32_t spriteLayerWrapWidth(const Sprite* s) { return s->layer ? s->layer->wrapWidth : 0; }

// ---- time step, drawing and stepping ----

void layerSetFrameDt(Layer* layer) {
    layerGlobals.timeStep =
        layer->fixedTimeStepSet ? layer->fixedTimeStep : layer->speed * objectsHooks.frameSeconds();
}

void layerDraw(Layer* layer, bool hooks) {
    viewportSet(layer->viewport.x0, layer->viewport.y0, layer->viewport.x1, layer->viewport.y1);
    layerSetFrameDt(layer);
    // A fixed step lasts until the next draw: physics stepped before it uses the fixed step too,
    // physics stepped afterwards returns to scaled frame time.
    layer->fixedTimeStepSet = 0;
    uint32_t layerHandle = layer->handle;
    int32_t base = 0, count = 0;
    if (!walkPush(layer, &base, &count)) {
        // No room for a snapshot: walk the list itself and stop at the first
        // sprite a hook took away.
        for (Sprite* s = layer->firstSprite; s;) {
            uint32_t handle = s->handle;
            if (!drawSprite(layer, layerHandle, s, hooks)) return;
            if (!spriteAlive(s, handle) || s->layer != layer) return;
            s = s->next;
        }
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        // Sprites lie scattered in memory: fetch the records ahead, their
        // parts a little less far ahead.
        if (i + 8 < count) __builtin_prefetch(objectTableGet(walkStack.handles[base + i + 8]));
        if (i + 4 < count) {
            if (const Sprite* ahead = static_cast<const Sprite*>(objectTableGet(walkStack.handles[base + i + 4])))
                __builtin_prefetch(ahead->parts);
        }
        // A hook may have destroyed or moved sprites since the snapshot, so those are skipped;
        // sprites added meanwhile wait for the next draw.
        Sprite* s = spriteFromHandle(walkStack.handles[base + i]);
        if (!s || s->layer != layer) continue;
        // Leaves the loop instead of returning, so the snapshot is popped even when the layer is
        // gone.
        if (!drawSprite(layer, layerHandle, s, hooks)) break;
    }
    walkPop(base);
}

void layerStepPhysics(Layer* layer) {
    layerSetFrameDt(layer);
    float dt = layerGlobals.timeStep;
    for (Sprite* s = layer->firstSprite; s;) {
        Sprite* next = s->next;
        // A false result from physicsStep ends the sprite's life: it leaves the layer and is
        // destroyed.
        if (s->physics && !physicsStep(s->physics, dt)) {
            spriteLayerRemove(s);
            spriteDestroy(s);
        }
        s = next;
    }
}

// ---- collision links ----

void layerLink(Layer* layer, Layer* other) {
    if (!layer || !other) return;
    // Each side is checked for duplicates, so linking twice stores one entry and a single
    // layerUnlink undoes it.
    if (!linksHas(layer->included, other)) linksAppend(layer->included, other);
    if (!linksHas(other->including, layer)) linksAppend(other->including, layer);
}

void layerUnlink(Layer* layer, Layer* other) {
    if (!layer || !other) return;
    linksRemoveFirst(layer->included, other);
    linksRemoveFirst(other->including, layer);
}

// ---- coordinates and clipping ----

void layerScreenToLayer(const Layer* layer, int32_t* x, int32_t* y) {
    *x = intSub(*x, layer->offsetX);
    *y = intSub(*y, layer->offsetY);
}

// Undoes layerScreenToLayer: with offset 100, layer x 20 is screen x 120.
void layerLayerToScreen(const Layer* layer, int32_t* x, int32_t* y) {
    *x = intAdd(*x, layer->offsetX);
    *y = intAdd(*y, layer->offsetY);
}

// Its own inverse, so the same call converts in both directions.
void layerPhysicsFlip(int32_t*, int32_t* y) { *y = intNeg(*y); }

bool layerClampToViewport(const Layer* layer, int32_t* x, int32_t* y) { return clampInto(layer->viewport, x, y); }

void layerClipToViewport(const Layer* layer, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    clipInto(layer->viewport, x0, y0, x1, y1);
}

bool layerClampToClipper(const Layer* layer, int32_t* x, int32_t* y) { return clampInto(layer->clipper, x, y); }

void layerClipToClipper(const Layer* layer, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    clipInto(layer->clipper, x0, y0, x1, y1);
}

// ---- engine kind ----

namespace {

void layerKindDestroy(void* object) { layerDestroy(static_cast<Layer*>(object)); }
uint32_t layerKindOwner(void* object) { return static_cast<Layer*>(object)->owner; }
void layerKindSetOwner(void* object, uint32_t owner) { static_cast<Layer*>(object)->owner = owner; }

}  // namespace

// Destruction through the kind is layerDestroy, so here too the sprites live on.
const EngineKindOps layerKindOps = {.destroy = layerKindDestroy, .owner = layerKindOwner, .setOwner = layerKindSetOwner};
