/*
 * Registers the method names of the engine object kinds and dispatches script method calls to
 * their handlers. Registration lays the names, handlers and signatures of all tables end to end in
 * three parallel arrays, with methodFirst and methodEnd bounding the stretch of each kind. A name
 * that has no exported handler yet gets a placeholder, which methodResolveHosted replaces once an
 * export can be found. methodCall searches only the stretch of the object's kind and remembers the
 * hit in the call record, so the tables must be registered before the first call.
 */
#include "script/method_tables.h"

#include "core/memory.h"
#include "script/call_record.h"

MethodRegistry methodRegistry;

// A name's position in its list becomes its offset within the kind, which is what methodCall
// caches. Reordering a list is harmless between runs, since offsets are worked out anew at
// registration.
static const char* const fxMethods[] = {
    "objClass", "show", "clear", "terminate", "terminated", "setLoc", "getNext", "setInteger",
    "setFloat", "setAtom", "setVector", "setObject", "setSpeed", "setAxis", "setSources",
    "setSourcesOff", "animator", "copy", "copyAxis", "render", "renderOffset",
    "insertParticles",
};
static const char* const animationMethods[] = {
    "objName", "frames", "channels", "channelName", "getPoint", "getRect", "getVector",
    "getAtom", "getFloat", "getInteger", "getPointFloat", "getRectFloat", "getVectorFloat",
    "getAtomFloat", "getFloatFloat", "getIntegerFloat", "load", "save", "reset", "addRect",
    "addPoint", "addAtom", "addVector", "addFloat", "addInt",
};
static const char* const animatorMethods[] = {
    "objClass", "set", "setMin", "setMax", "setSpeed", "setLimits", "setLoop", "get",
    "getMin", "getMax", "getSpeed", "getFrame", "blendSpeed", "blendTime", "scaleSpeed",
    "setAni",
};
static const char* const textureMethods[] = {
    "objName", "setName", "setFormatCopy", "setFormat", "getX", "getY", "getFrames",
    "getFrameX", "getFrameY", "getTextY", "getTextX", "sampleColorArray", "sampleColor",
    "sampleColorLine", "uploadColorPixel", "uploadColor", "uploadColorFill", "setTexture",
    "setTarget", "setTestTexture", "setTestTarget", "rendSprite", "rendSpriteSub", "rendText",
    "getData", "setData", "rendSpriteFrame", "rendSpriteFrameSub", "splitToSprites",
    "alphaGenerate", "alphaMultiply",
};
static const char* const matrixMethods[] = {
    "objClass", "setIdentity", "setZero", "setRotationX", "setRotationY", "setRotationZ",
    "setRotation", "setScale", "setPerspective", "set2D", "set3D", "copy", "compose",
    "setQuaternion", "transposeCopy", "transpose", "mulR", "mulL", "mul", "add", "translate",
    "translateLocal", "xform2r", "xform2", "xform3r", "xform3", "xform4r", "xform4", "xform4w",
    "xform", "xform2rb2", "xform2b2", "xform3b2", "xform4b2", "xform4wb2", "xform3rb3",
    "xform3b3", "xform4b3", "xform4wb3", "xform4rb4", "xform4b4", "xform4wb4", "xformb4",
    "xformsb4", "setRow", "setCol", "getRow", "getCol",
};
static const char* const menuMethods[] = {
    "objClass", "lock", "itemsInit", "items", "itemSet", "itemSetMenu",
};
// The first four answer ahead of the sprite's own list.
static const char* const spriteMethods[] = {
    "partFXs", "setPlugin", "partAniPlayIDLoop", "partAniPlayID",
    "objClass", "setPos", "setLayerTop", "setLayerBottom", "setLayerAfter", "setLayerBefore",
    "setLayer", "setPhysics", "layer", "posX", "posY", "physics", "show", "occlude", "showAll",
    "enableAll", "partsInit", "parts", "partFX", "partTexture", "partBrush", "partX", "partY",
    "partShow", "partEnable", "partSetPos", "partSetPosAni", "partSetBrush", "partSetFX",
    "partSetTexture", "partSetAniFrame", "partSetAniRate", "partGetAniFrame",
    "partGetAniPace", "partAniPlay", "partAniPlayLoop", "partAniStop", "partAniRevert",
    "partSetHotspot", "partSetHotspotDef", "partSetWindowRect", "partSetWindowAni",
    "partSetWindowDef", "partSetColliderR", "partSetColliderDim", "partSetColliderRect",
    "partSetColliderAni", "partSetColliderFilter", "partSetColliderMatch", "partTerminated",
    "partTerminate", "partClear", "terminated", "terminate", "clear", "getColliderFilter",
    "getColliderMatch", "getCollider", "copy", "copyOver",
};
static const char* const layerMethods[] = {
    "objClass", "setOffset", "setViewport", "setClipper", "setWrapX", "setClipperDef",
    "getPrevious", "getNext", "setSpeed", "setDT", "screen2layer", "layer2screen",
    "physics2layer", "layer2physics", "clipPoint", "clip", "clipClipperPoint", "clipClipper",
    "collisionInclude", "collisionExclude", "physics", "render", "renderPlain", "clear",
};
static const char* const physicsMethods[] = {
    "objClass", "setPos", "setVel", "setLifetime", "setSprite", "posX", "posY", "lifetime",
    "partPos", "sprite", "animator", "animatorAnimator", "animatorFloat", "animatorsClear",
    "terminate",
};
// addJointPair answers ahead of the puppet's own list.
static const char* const puppetMethods[] = {
    "addJointPair",
    "objClass", "setRenderFlag", "getRenderFlag", "getPelvis", "setPelvis", "jointsInit",
    "joints", "addJoint", "addJointRel", "resetJoint", "jointPos", "jointLength", "jointDir",
    "jointOriY", "jointOriXZ", "jointColor", "jointParent", "jointMask", "jointWidth",
    "jointFlag", "jointLink", "jointSetPos", "jointSetLength", "jointSetDir", "jointSetOriY",
    "jointSetOriXZ", "jointSetColor", "jointSetParent", "jointSetMask", "jointSetWidth",
    "jointSetFlag", "jointSetLink", "addControl", "addControlGroup", "controlGoal",
    "controlGoalY", "controlGoalXZ", "controlGoalVel", "controlGoalYVel", "controlGoalXZVel",
    "controlVel", "controlVelY", "controlVelXZ", "controlSetFq", "controlBusy", "controlIdle",
    "controlSnap", "controlStop", "addGroup", "groupAddJoint", "groupSetFq", "groupSetAxis",
    "groupIdle", "groupBusy", "groupSnap", "groupStop", "allIdle", "allBusy", "allSnap",
    "allStop", "translate", "scale", "capture", "update", "render",
};
static const char* const propMethods[] = {"objClass"};
static const char* const consoleMethods[] = {
    "buffer_height", "buffer_width", "x", "y", "width", "height", "caret_x", "caret_y",
    "set_font", "set_position", "set_opacity", "set_txt_color", "set_bgr_color",
    "set_style_txt_color", "set_style_bgr_color", "set_tab_position", "set_tab_size",
    "set_caret", "set_autoscroll", "set_fastrender", "show", "shown", "clear", "print",
    "newline", "tab_size", "tab", "style", "scroll", "line", "screen_to_buffer",
    "buffer_to_screen", "resize_buffer",
};
// new answers ahead of the factory handle's own list.
static const char* const factoryMethods[] = {"new", "get", "upload", "objClass"};

// names must be the array itself: for a plain pointer the division would not give the element
// count. With factoryMethods, four pointers divided by the size of one give 4.
#define METHOD_TABLE(kind, names) {kind, names, int32_t(sizeof(names) / sizeof(names[0]))}

// Each kind may appear once. A second table of the same kind would overwrite the bounds of the
// first and leave its names unreachable. The order of the rows decides only where each stretch
// starts.
const MethodTable methodTables[] = {
    METHOD_TABLE(kindFx, fxMethods),
    METHOD_TABLE(kindAnimation, animationMethods),
    METHOD_TABLE(kindAnimator, animatorMethods),
    METHOD_TABLE(kindTexture, textureMethods),
    METHOD_TABLE(kindMatrix, matrixMethods),
    METHOD_TABLE(kindMenu, menuMethods),
    METHOD_TABLE(kindSprite, spriteMethods),
    METHOD_TABLE(kindLayer, layerMethods),
    METHOD_TABLE(kindPhysics, physicsMethods),
    METHOD_TABLE(kindPuppet, puppetMethods),
    METHOD_TABLE(kindProp, propMethods),
    METHOD_TABLE(kindConsole, consoleMethods),
    METHOD_TABLE(kindFactoryHandle, factoryMethods),
};
const int32_t methodTableCount = int32_t(sizeof(methodTables) / sizeof(methodTables[0]));

// Does nothing and leaves the record as it is. Its address doubles as the mark of an unresolved
// entry, which methodResolveHosted compares against, so it must not be registered as a real
// handler.
void methodHosted(void*, CallRecord*) {}

void methodTableRegister(const MethodTable& table) {
    MethodRegistry& r = methodRegistry;
    // The bounds are half open and taken from the size before and after the loop. The fx table
    // comes first with 22 names and gets 0 to 22; the 25 animation names then get 22 to 47.
    r.methodFirst[table.kind] = int32_t(r.methodNames.size());
    for (int32_t i = 0; i < table.count; i++) {
        // Interned once here, so that later lookups compare atoms instead of strings.
        Atom name = atomIntern(table.names[i]);
        MethodHandler h = scriptExportMethod(table.kind, name);
        r.methodNames.push_back(name);
        // Every name pushes exactly one entry to each of the three arrays, even without an export;
        // skipping one would shift all later handlers against their names.
        r.methodHandlers.push_back(h ? h : methodHosted);
        r.methodSignatures.push_back(h ? scriptExportMethodSignature(table.kind, name) : CallSignature{});
    }
    r.methodEnd[table.kind] = int32_t(r.methodNames.size());
}

void methodTablesRegister() {
    MethodRegistry& r = methodRegistry;
    // Emptying the arrays first lets the registration run again without doubling the entries.
    r.methodNames.clear();
    r.methodHandlers.clear();
    r.methodSignatures.clear();
    // A kind without a table keeps an empty stretch, so a search in it ends at once instead of
    // reading another kind's names.
    for (int32_t k = 0; k < kEngineKindCount; k++) r.methodFirst[k] = r.methodEnd[k] = 0;
    for (int32_t i = 0; i < methodTableCount; i++) methodTableRegister(methodTables[i]);
}

void methodResolveHosted() {
    MethodRegistry& r = methodRegistry;
    for (int32_t kind = 0; kind < kEngineKindCount; kind++) {
        for (int32_t i = r.methodFirst[kind]; i < r.methodEnd[kind]; i++) {
            // Only placeholders are looked up again; a handler already found stays. Entries are
            // replaced in place, so offsets cached by earlier calls remain right.
            if (r.methodHandlers[size_t(i)] != methodHosted) continue;
            MethodHandler h = scriptExportMethod(kind, r.methodNames[size_t(i)]);
            // Still no export: the placeholder stays and a later pass can try again.
            if (!h) continue;
            r.methodHandlers[size_t(i)] = h;
            r.methodSignatures[size_t(i)] = scriptExportMethodSignature(kind, r.methodNames[size_t(i)]);
        }
    }
}

// Gives an empty signature for a kind out of range, for a name the kind doesn't list, and for an
// entry that is still a placeholder.
CallSignature methodSignatureOf(int32_t kind, Atom name) {
    const MethodRegistry& r = methodRegistry;
    if (kind <= 0 || kind >= kEngineKindCount) return {};
    for (int32_t i = r.methodFirst[kind]; i < r.methodEnd[kind]; i++)
        if (r.methodNames[size_t(i)] == name) return r.methodSignatures[size_t(i)];
    return {};
}

// Packs the kind into the upper 16 bits and the offset into the lower 16: kind 3 with offset 5
// gives 0x30005. The offset must stay below 65536, or it would spill into the kind.
static int32_t methodCacheWord(int32_t kind, int32_t offset) { return (kind << 16) | offset; }

bool methodCall(uint32_t handle, Atom name, CallRecord* record) {
    void* object = engineObjectGet(handle);
    int32_t kind = objectKindOf(object);
    // The kind indexes the bounds below, so it is checked first; the record is untouched on this
    // way out.
    if (kind <= 0 || kind >= kEngineKindCount) return false;
    const MethodRegistry& r = methodRegistry;
    int32_t first = r.methodFirst[kind];
    int32_t count = r.methodEnd[kind] - first;
    // The slot is shared with the branch-table cache: any word may be here.
    uint32_t cache = uint32_t(record->siteCache);
    int32_t offset = int32_t(cache & 0xffff);
    // A word left by other code is harmless, because it counts only if the kind, the range and
    // finally the name at that place all agree. The range test has to come before the name is
    // read. A zero word never matches, since kind is at least 1 here.
    if (int32_t(cache >> 16) != kind || offset >= count ||
        r.methodNames[size_t(first + offset)] != name) {
        // A miss walks the kind's names from the start. If the name stands at offset 5, the next
        // call from this record with the same kind and name goes straight to first + 5.
        offset = 0;
        while (offset < count && r.methodNames[size_t(first + offset)] != name) offset++;
        // An unknown name leaves siteCache as it was, so each such call repeats the search.
        if (offset == count) return false;
        record->siteCache = methodCacheWord(kind, offset);
    }
    // True means that the kind lists the name, not that anything was done: a placeholder entry is
    // called like any other and also ends in true.
    r.methodHandlers[size_t(first + offset)](object, record);
    return true;
}
