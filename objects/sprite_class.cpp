/*
 * Binds script method names to the native sprite code: each method gets the object as an untyped
 * pointer plus a call record, reads its arguments from the record and writes its answer back
 * there. Methods on a part first look it up by argument 1, so a bad part number ends in a skipped
 * write or an empty answer. Drawing, sampling, bounds and effects are left to the sprite
 * functions. What ties the methods together is the collider-bounds flag: setters that change
 * collision data clear it, and the collider getters rebuild the bounds before reading. Tables at
 * the end publish the bindings.
 */
#include "objects/sprite_class.h"

#include "objects/engine_classes.h"
#include "objects/layer.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "render/brush.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/value.h"

namespace {

// An unchecked cast: the methods rely on being called with a Sprite as their object.
Sprite* self(void* o) { return static_cast<Sprite*>(o); }

// The part named by argument 1 (1-based, missing = part 1); null outside the
// parts, so setters do nothing and getters answer 0 or null.
SpritePart* partArg(void* o, const CallRecord* r) { return spritePart(self(o), callArgIndex(0, r)); }

// Argument numbers count from 0 here, so i = 0 is the script's first argument. An argument that is
// no sprite comes back null and is passed on as such.
Sprite* spriteArg(int32_t i, const CallRecord* r) {
    return static_cast<Sprite*>(callArgInstanceOfKind(i, r, kindSprite));
}
Layer* layerArg(int32_t i, const CallRecord* r) { return static_cast<Layer*>(callArgInstanceOfKind(i, r, kindLayer)); }
// A live animation handle of argument i; 0 for anything else.
uint32_t animationArg(int32_t i, const CallRecord* r) {
    // The kind is tested first, then the handle is returned rather than the pointer, because parts
    // store handles and resolve them at each use.
    return callArgInstanceOfKind(i, r, kindAnimation) ? callArgInstanceHandle(i, r) : 0;
}
uint32_t brushArg(int32_t i, const CallRecord* r) {
    return callArgInstanceOfKind(i, r, kindBrush) ? callArgInstanceHandle(i, r) : 0;
}
uint32_t textureArg(int32_t i, const CallRecord* r) {
    return callArgInstanceOfKind(i, r, kindTexture) ? callArgInstanceHandle(i, r) : 0;
}
// A 1-based channel, missing = channel 1, made 0-based.
int32_t channelArg(int32_t i, const CallRecord* r) { return callArgIndex(i, r); }

// Marks the cached collider bounds as stale without computing anything. Several setters in a row
// therefore cost one rebuild, made by the next spriteEnsureColliderBounds.
void invalidate(void* o) { self(o)->colliderBoundsValid = 0; }

// The cached collider bounds survive a move because they are kept relative to the sprite position.
void sSetPos(void* o, CallRecord* r) {
    self(o)->x = callArgInteger(0, r);
    self(o)->y = callArgInteger(1, r);
}
void sPosX(void* o, CallRecord* r) { callResultInteger(r, self(o)->x); }
void sPosY(void* o, CallRecord* r) { callResultInteger(r, self(o)->y); }
// Writes the sprite's own flag. showAll writes the flags of the parts instead, and neither touches
// the other.
void sShow(void* o, CallRecord* r) { self(o)->shown = callArgBool(0, r); }
void sOcclude(void* o, CallRecord* r) { self(o)->occlude = callArgBool(0, r); }
void sShowAll(void* o, CallRecord* r) {
    uint8_t flag = callArgBool(0, r);
    for (int32_t i = 0; i < self(o)->partCount; i++) self(o)->parts[i].shown = flag;
}
void sEnableAll(void* o, CallRecord* r) {
    uint8_t flag = callArgBool(0, r);
    for (int32_t i = 0; i < self(o)->partCount; i++) self(o)->parts[i].enabled = flag;
    // Enabling counts as a collision change, unlike showing, so the bounds are marked stale here
    // but not in showAll.
    invalidate(o);
}

// Top means the end of the layer's sprite list and bottom its start.
void sSetLayerTop(void* o, CallRecord* r) { spriteLayerAppend(self(o), layerArg(0, r)); }
void sSetLayerBottom(void* o, CallRecord* r) { spriteLayerPrepend(self(o), layerArg(0, r)); }
void sSetLayerAfter(void* o, CallRecord* r) { spriteLayerInsertAfter(self(o), spriteArg(0, r)); }
void sSetLayerBefore(void* o, CallRecord* r) { spriteLayerInsertBefore(self(o), spriteArg(0, r)); }
// Reads no argument: the call only takes the sprite out of its layer.
void sSetLayer(void* o, CallRecord*) { spriteLayerRemove(self(o)); }
// Handle 0 stands for no layer and answers null.
void sLayer(void* o, CallRecord* r) { callResultInstance(r, self(o)->layer ? self(o)->layer->handle : 0); }

void sSetPlugin(void* o, CallRecord* r) {
    Sprite* s = self(o);
    uint32_t handle = callArgReference(0, r);
    PluginObject* plugin = pluginObjectGet(handle);
    // Anything that is not a live plugin removes both hooks, so this is also how a script detaches
    // one.
    if (!plugin) {
        s->beforeDraw = s->afterDraw = nullptr;
        // With both hooks off, hookData goes back to the sprite's own handle, so no old plugin
        // handle stays behind.
        s->hookData = s->handle;
        return;
    }
    // Each hook is installed only if the plugin has that callback at this moment. The choice is
    // not revisited here, so a callback given to the plugin later needs another setPlugin call.
    s->beforeDraw = plugin->renderCallback.branch ? pluginRenderHook : nullptr;
    s->afterDraw = plugin->renderPostCallback.branch ? pluginRenderPostHook : nullptr;
    s->hookData = handle;  // weak: every run checks the plugin is still there
}

// Replaces the whole part array and destroys the old parts' emitters, so no part pointer may be
// kept across this call.
void sPartsInit(void* o, CallRecord* r) { spritePartsAlloc(self(o), callArgInteger(0, r)); }
void sParts(void* o, CallRecord* r) { callResultInteger(r, self(o)->partCount); }
void sPartX(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    // A part that does not exist answers 0, which a script cannot tell from a real offset of 0.
    callResultInteger(r, p ? p->x : 0);
}
void sPartY(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    callResultInteger(r, p ? p->y : 0);
}
// A dead texture or brush answers null.
void sPartTexture(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    callResultInstance(r, p && textureFromHandle(p->texture) ? p->texture : 0);
}
void sPartBrush(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    callResultInstance(r, p && brushFromHandle(p->brush) ? p->brush : 0);
}
void sPartShow(void* o, CallRecord* r) {
    // Argument 0 has already been used for the part number, so the values of part methods start at
    // index 1.
    if (SpritePart* p = partArg(o, r)) p->shown = callArgBool(1, r);
}
void sPartEnable(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) p->enabled = callArgBool(1, r);
    // Runs even when the part was not found; that costs at most one needless rebuild.
    invalidate(o);
}
void sPartSetPos(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) {
        p->x = callArgInteger(1, r);
        p->y = callArgInteger(2, r);
    }
    invalidate(o);
}
void sPartSetPosAni(void* o, CallRecord* r) {
    // Setting a source samples it at once, so the part may move during this call and the bounds
    // must be marked stale. An argument that is no animation gives handle 0, which switches the
    // source off.
    if (SpritePart* p = partArg(o, r)) spritePartSetPositionSource(p, animationArg(1, r), channelArg(2, r));
    invalidate(o);
}
void sPartSetBrush(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) p->brush = brushArg(1, r);
}
void sPartSetTexture(void* o, CallRecord* r) {
    // Only the handle changes. Window and hotspot keep their values until they are set or reset
    // with partSetWindowDef and partSetHotspotDef.
    if (SpritePart* p = partArg(o, r)) p->texture = textureArg(1, r);
}
void sPartSetAniFrame(void* o, CallRecord* r) {
    // Frames are taken as given, while part numbers are shifted from 1-based to 0-based: arguments
    // (1, 0) select parts[0] and its frame 0.
    if (SpritePart* p = partArg(o, r)) p->frame = callArgInteger(1, r);
}
void sPartSetAniRate(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) p->rate = callArgInteger(1, r);
}
void sPartGetAniFrame(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    callResultInteger(r, p ? p->frame : 0);
}
void sPartGetAniPace(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    // Answers the direction, -1, 0 or +1, and not the rate set by partSetAniRate. A missing part
    // also gives 0.
    callResultInteger(r, p ? p->direction : 0);
}
void sPartAniPlay(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartPlay(p, callArgInteger(1, r));
}
void sPartAniPlayLoop(void* o, CallRecord* r) {
    // The loop start comes before the end frame.
    if (SpritePart* p = partArg(o, r)) spritePartPlayLoop(p, callArgInteger(1, r), callArgInteger(2, r));
}
void sPartAniStop(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartStop(p);
}
void sPartAniRevert(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartRevert(p);
}
void sPartSetHotspot(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartSetHotspot(p, callArgInteger(1, r), callArgInteger(2, r));
}
void sPartSetHotspotDef(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartHotspotDefault(p);
}
void sPartSetWindowRect(void* o, CallRecord* r) {
    // Order is left, top, right, bottom. Right and bottom are exclusive in the part's window, so
    // 0, 0, 64, 64 covers 64 by 64 pixels.
    if (SpritePart* p = partArg(o, r))
        spritePartSetWindow(p, callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r));
}
void sPartSetWindowAni(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartSetWindowSource(p, animationArg(1, r), channelArg(2, r));
}
void sPartSetWindowDef(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartWindowDefault(p);
}
void sPartSetColliderR(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartSetColliderRadius(p, callArgInteger(1, r));
    invalidate(o);
}
void sPartSetColliderDim(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartSetColliderSize(p, callArgInteger(1, r), callArgInteger(2, r));
    invalidate(o);
}
void sPartSetColliderRect(void* o, CallRecord* r) {
    // Same order as partSetWindowRect, but collider edges are inclusive: a box 64 wide starting at
    // 0 ends at 63.
    if (SpritePart* p = partArg(o, r))
        spritePartSetCollider(p, callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r),
                              callArgInteger(4, r));
    invalidate(o);
}
void sPartSetColliderAni(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartSetColliderSource(p, animationArg(1, r), channelArg(2, r));
    invalidate(o);
}
void sPartSetColliderFilter(void* o, CallRecord* r) {
    // Sets the bits of one part. getColliderFilter reads the sprite's own field, which is
    // refreshed along with the bounds, hence the invalidation below.
    if (SpritePart* p = partArg(o, r)) p->filterBits = callArgInteger(1, r);
    invalidate(o);
}
void sPartSetColliderMatch(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) p->matchBits = callArgInteger(1, r);
    invalidate(o);
}
void sGetColliderFilter(void* o, CallRecord* r) {
    // Must come before the read: after a part setter the sprite's bits may be out of date until
    // this call.
    spriteEnsureColliderBounds(self(o));
    callResultInteger(r, self(o)->filterBits);
}
void sGetColliderMatch(void* o, CallRecord* r) {
    spriteEnsureColliderBounds(self(o));
    callResultInteger(r, self(o)->matchBits);
}
// Left, right, top, bottom.
void sGetCollider(void* o, CallRecord* r) {
    spriteEnsureColliderBounds(self(o));
    const Rect& b = self(o)->colliderBounds;
    // Both x values go out before both y values, unlike the x0, y0, x1, y1 order of
    // partSetColliderRect. Bounds from (-8, -4) to (7, 3) come out as -8, 7, -4, 3, relative to
    // the sprite position, and are 16 wide because both edges count.
    engineOutInteger(r, 0, b.x0);
    engineOutInteger(r, 1, b.x1);
    engineOutInteger(r, 2, b.y0);
    engineOutInteger(r, 3, b.y1);
}
void sPartTerminated(void* o, CallRecord* r) {
    SpritePart* p = partArg(o, r);
    // A missing part answers 0, so a script waiting for 1 on a wrong part number would wait
    // forever.
    callResultInteger(r, p && spritePartFxFinished(p) ? 1 : 0);
}
void sPartTerminate(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartFxTerminate(p);
}
void sPartClear(void* o, CallRecord* r) {
    if (SpritePart* p = partArg(o, r)) spritePartFxClear(p);
}
void sTerminated(void* o, CallRecord* r) { callResultInteger(r, spriteFxFinished(self(o)) ? 1 : 0); }
void sTerminate(void* o, CallRecord*) { spriteFxTerminate(self(o)); }
void sClear(void* o, CallRecord*) { spriteFxClear(self(o)); }
// Rebuilds this sprite's part array from the source, which ends any part pointers held for it.
// Null or the sprite itself as the source changes nothing.
void sCopy(void* o, CallRecord* r) { spriteCopyParts(self(o), spriteArg(0, r)); }
// Keeps the array and its part count. With 5 parts here and 3 in the source, the first 3 are
// overwritten and the last 2 stay as they were.
void sCopyOver(void* o, CallRecord* r) { spriteCopyOver(self(o), spriteArg(0, r)); }

// The methods that reach emitters and bodies (partFX, partFXs, partSetFX,
// setPhysics, physics) and the template animations (partAniPlayID,
// partAniPlayIDLoop) are answered by the code that owns those records.
const ExportMethod spriteMethods[] = {
    {"objClass", engineClassObjClass},
    {"setPos", sSetPos, 2, "nn"},
    {"setLayerTop", sSetLayerTop, 0, "L"},
    {"setLayerBottom", sSetLayerBottom, 0, "L"},
    {"setLayerAfter", sSetLayerAfter, 1, "S"},
    {"setLayerBefore", sSetLayerBefore, 1, "S"},
    {"setLayer", sSetLayer},
    {"layer", sLayer, 0, ">L"},
    {"posX", sPosX},
    {"posY", sPosY},
    {"show", sShow, 0, "."},
    {"occlude", sOcclude, 0, "."},
    {"showAll", sShowAll, 0, "."},
    {"enableAll", sEnableAll, 0, "."},
    {"setPlugin", sSetPlugin, 0, "."},
    {"partsInit", sPartsInit, 1, "n"},
    {"parts", sParts},
    {"partTexture", sPartTexture, 0, "n>T"},
    {"partBrush", sPartBrush, 0, "n>B"},
    {"partX", sPartX, 0, "n"},
    {"partY", sPartY, 0, "n"},
    {"partShow", sPartShow, 0, "n."},
    {"partEnable", sPartEnable, 0, "n."},
    {"partSetPos", sPartSetPos, 3, "nnn"},
    {"partSetPosAni", sPartSetPosAni, 0, "nAn"},
    {"partSetBrush", sPartSetBrush, 0, "nB"},
    {"partSetTexture", sPartSetTexture, 0, "nT"},
    {"partSetAniFrame", sPartSetAniFrame, 2, "nn"},
    {"partSetAniRate", sPartSetAniRate, 2, "nn"},
    {"partGetAniFrame", sPartGetAniFrame, 0, "n"},
    {"partGetAniPace", sPartGetAniPace, 0, "n"},
    {"partAniPlay", sPartAniPlay, 2, "nn"},
    {"partAniPlayLoop", sPartAniPlayLoop, 3, "nnn"},
    {"partAniStop", sPartAniStop, 0, "n"},
    {"partAniRevert", sPartAniRevert, 0, "n"},
    {"partSetHotspot", sPartSetHotspot, 3, "nnn"},
    {"partSetHotspotDef", sPartSetHotspotDef, 0, "n"},
    {"partSetWindowRect", sPartSetWindowRect, 5, "nnnnn"},
    {"partSetWindowAni", sPartSetWindowAni, 0, "nAn"},
    {"partSetWindowDef", sPartSetWindowDef, 0, "n"},
    {"partSetColliderR", sPartSetColliderR, 2, "nn"},
    {"partSetColliderDim", sPartSetColliderDim, 3, "nnn"},
    {"partSetColliderRect", sPartSetColliderRect, 5, "nnnnn"},
    {"partSetColliderAni", sPartSetColliderAni, 0, "nAn"},
    {"partSetColliderFilter", sPartSetColliderFilter, 2, "nn"},
    {"partSetColliderMatch", sPartSetColliderMatch, 2, "nn"},
    {"partTerminated", sPartTerminated, 0, "n"},
    {"partTerminate", sPartTerminate, 0, "n"},
    {"partClear", sPartClear, 0, "n"},
    {"terminated", sTerminated},
    {"terminate", sTerminate},
    {"clear", sClear},
    {"getColliderFilter", sGetColliderFilter},
    {"getColliderMatch", sGetColliderMatch},
    {"getCollider", sGetCollider, 1, "&&&&"},
    {"copy", sCopy, 1, "S"},
    {"copyOver", sCopyOver, 1, "S"},
};

// texture.splitToSprites (opaque sprite, translucent sprite): nothing unless
// both are sprites.
void tSplitToSprites(void* o, CallRecord* r) {
    // The order of the arguments decides the roles: fully opaque tiles go to the first sprite, the
    // other visible ones to the second.
    Sprite* opaque = spriteArg(0, r);
    Sprite* translucent = spriteArg(1, r);
    if (opaque && translucent) findTileBounds(static_cast<Texture*>(o), opaque, translucent);
}

// "new:sprite" (a name, not kept): in no layer, without parts.
void builtinNewSprite(CallRecord* r) {
    Sprite* s = spriteCreate(callArgAtom(0, r));
    // Creation can fail for lack of memory; the script then gets null instead of a sprite.
    callResultInstance(r, s ? engineObjectKeep(s, s->handle) : 0);
}

// A texture method kept with the sprite bindings because its results are sprite parts. Its object
// is a Texture, so self() must not be used in it.
const ExportMethod textureMethods[] = {{"splitToSprites", tSplitToSprites, 2, "SS"}};

const ExportBuiltin builtinRows[] = {{"new:sprite", builtinNewSprite, 0, ".>S"}};

}  // namespace

// The row arrays are local to this file, so these three tables are the way in from outside. A
// const at namespace scope is file-local by default in C++, so they need an extern declaration to
// be visible elsewhere.
const BuiltinTable spriteBuiltinTable = builtinRows;
const MethodTableRows spriteMethodTable = spriteMethods;
const MethodTableRows textureSpriteMethodTable = textureMethods;
