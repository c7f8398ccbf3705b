/*
 * Lets scripts create and drive layers: a handler unpacks its arguments from the call record, then
 * sets a field of the layer directly or calls the matching layer function. The coordinate and
 * clipping handlers go through inPlace, which reads the arguments into a local array, lets the
 * layer function change them there and writes the results back to the script's variables. Layers
 * are handed to scripts as handles, with 0 standing for none. The tables near the end tie script
 * names to handlers, and the last two constants export those tables.
 */
#include "objects/layer_class.h"

#include "objects/engine_classes.h"
#include "objects/layer.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/value.h"

namespace {

Layer* self(void* o) { return static_cast<Layer*>(o); }
// Unlike self, this checks the kind, so the result can be null and the collision handlers test it
// first.
Layer* layerArg(int32_t i, const CallRecord* r) { return static_cast<Layer*>(callArgInstanceOfKind(i, r, kindLayer)); }

// An in-place argument: an INTEGER variable or the first element of an
// INTEGERS array. Anything else is converted and not written back.
struct InPlace {
    int32_t value;
    // False for a converted value, which has no script storage behind it to receive a result.
    bool writable;
};

InPlace inPlaceRead(int32_t i, const CallRecord* r) {
    Value v = callArg(i, r);
    if (v.payload && v.type == typeInteger) return {*valueIntegerCell(v), true};
    if (v.payload && v.type == typeIntegers) {
        const SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
        // An empty INTEGERS array fails this test and falls through to the plain conversion, so it
        // is never written to.
        if (a->data && a->count >= 1) return {a->data[0], true};
    }
    return {callArgInteger(i, r), false};
}

void inPlaceWrite(const CallRecord* r, int32_t i, const InPlace& p) {
    if (p.writable) engineOutInteger(r, i, p.value);
}

// Reads arguments first .. first + n - 1, runs the change, writes them back.
template <int32_t N, typename F>
void inPlace(const CallRecord* r, int32_t first, F change) {
    InPlace v[N];
    // All arguments are read before the change runs and written only afterwards, in rising order.
    // If a script passes one variable twice, both slots start from its old value and the later
    // argument's result is written last.
    for (int32_t k = 0; k < N; k++) v[k] = inPlaceRead(first + k, r);
    change(v);
    for (int32_t k = 0; k < N; k++) inPlaceWrite(r, first + k, v[k]);
}

void lSetOffset(void* o, CallRecord* r) {
    self(o)->offsetX = callArgInteger(0, r);
    self(o)->offsetY = callArgInteger(1, r);
}
// The four numbers are two corners, not a position and a size: as right and bottom are exclusive,
// (10, 20, 110, 70) gives a viewport 100 wide and 50 high.
Rect rectArgs(const CallRecord* r) {
    return Rect{callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r)};
}
void lSetViewport(void* o, CallRecord* r) { self(o)->viewport = rectArgs(r); }
void lSetClipper(void* o, CallRecord* r) { self(o)->clipper = rectArgs(r); }
void lSetWrapX(void* o, CallRecord* r) { self(o)->wrapWidth = callArgInteger(0, r); }
// Copies the viewport as it is now; a later setViewport does not move the clipper along.
void lSetClipperDef(void* o, CallRecord*) { self(o)->clipper = self(o)->viewport; }
void lGetPrevious(void* o, CallRecord* r) {
    callResultInstance(r, self(o)->previous ? self(o)->previous->handle : 0);
}
void lGetNext(void* o, CallRecord* r) { callResultInstance(r, self(o)->next ? self(o)->next->handle : 0); }
void lSetSpeed(void* o, CallRecord* r) { self(o)->speed = callArgFloat(0, r); }
void lSetDT(void* o, CallRecord* r) {
    self(o)->fixedTimeStep = callArgFloat(0, r);
    // The flag, not the value, marks a fixed step as present, so setDT(0) is a real step of 0 and
    // does not fall back to speed times frame seconds.
    self(o)->fixedTimeStepSet = 1;
}
void lScreenToLayer(void* o, CallRecord* r) {
    inPlace<2>(r, 0, [&](InPlace* v) { layerScreenToLayer(self(o), &v[0].value, &v[1].value); });
}
void lLayerToScreen(void* o, CallRecord* r) {
    inPlace<2>(r, 0, [&](InPlace* v) { layerLayerToScreen(self(o), &v[0].value, &v[1].value); });
}
// x is neither read nor written.
void lPhysicsFlip(void*, CallRecord* r) {
    // The window starts at argument 1, so v[0] is y, and the local x only fills the parameter. One
    // handler serves both directions because negation undoes itself: 5 becomes -5, and -5 becomes
    // 5 again.
    inPlace<1>(r, 1, [&](InPlace* v) {
        int32_t x = 0;
        layerPhysicsFlip(&x, &v[0].value);
    });
}
void lClipPoint(void* o, CallRecord* r) {
    bool changed = false;
    // The lambda captures by reference, so the flag is set by the time inPlace returns and can
    // become the call's result.
    inPlace<2>(r, 0, [&](InPlace* v) { changed = layerClampToViewport(self(o), &v[0].value, &v[1].value); });
    callResultInteger(r, changed ? 1 : 0);
}
void lClip(void* o, CallRecord* r) {
    inPlace<4>(r, 0, [&](InPlace* v) {
        // When the rectangle misses the viewport, the script's four variables all receive 0.
        layerClipToViewport(self(o), &v[0].value, &v[1].value, &v[2].value, &v[3].value);
    });
}
void lClipClipperPoint(void* o, CallRecord* r) {
    bool changed = false;
    inPlace<2>(r, 0, [&](InPlace* v) { changed = layerClampToClipper(self(o), &v[0].value, &v[1].value); });
    callResultInteger(r, changed ? 1 : 0);
}
void lClipClipper(void* o, CallRecord* r) {
    inPlace<4>(r, 0, [&](InPlace* v) {
        layerClipToClipper(self(o), &v[0].value, &v[1].value, &v[2].value, &v[3].value);
    });
}
void lCollisionInclude(void* o, CallRecord* r) {
    if (Layer* other = layerArg(0, r)) layerLink(self(o), other);
}
void lCollisionExclude(void* o, CallRecord* r) {
    if (Layer* other = layerArg(0, r)) layerUnlink(self(o), other);
}
void lPhysics(void* o, CallRecord*) { layerStepPhysics(self(o)); }
// A hook run by the draw may free this layer, so nothing after the call may use the object
// pointer.
void lRender(void* o, CallRecord*) { layerDraw(self(o), true); }
void lRenderPlain(void* o, CallRecord*) { layerDraw(self(o), false); }
// True destroys the sprites, false only takes them out of the layer; the list ends up empty either
// way.
void lClear(void* o, CallRecord* r) { layerClearSprites(self(o), callArgBool(0, r)); }

const ExportMethod layerMethods[] = {
    {"objClass", engineClassObjClass},
    {"setOffset", lSetOffset, 2, "nn"},
    {"setViewport", lSetViewport, 4, "nnnn"},
    {"setClipper", lSetClipper, 4, "nnnn"},
    {"setWrapX", lSetWrapX, 0, "n"},
    {"setClipperDef", lSetClipperDef},
    {"getPrevious", lGetPrevious, 0, ">L"},
    {"getNext", lGetNext, 0, ">L"},
    {"setSpeed", lSetSpeed, 1, "n"},
    {"setDT", lSetDT, 1, "n"},
    {"screen2layer", lScreenToLayer, 2, "&&"},
    {"layer2screen", lLayerToScreen, 2, "&&"},
    {"physics2layer", lPhysicsFlip, 2, ".&"},
    {"layer2physics", lPhysicsFlip, 2, ".&"},
    {"clipPoint", lClipPoint, 2, "&&"},
    {"clip", lClip, 4, "&&&&"},
    {"clipClipperPoint", lClipClipperPoint, 2, "&&"},
    {"clipClipper", lClipClipper, 4, "&&&&"},
    {"collisionInclude", lCollisionInclude, 1, "L"},
    {"collisionExclude", lCollisionExclude, 1, "L"},
    {"physics", lPhysics},
    {"render", lRender},
    {"renderPlain", lRenderPlain},
    {"clear", lClear, 0, "."},
};

// "new:layer" (a name, not kept): at the end of the global list.
void builtinNewLayer(CallRecord* r) {
    Layer* l = layerCreate(callArgAtom(0, r));
    // A failed creation returns handle 0 to the script, and l must be tested before its handle is
    // read.
    callResultInstance(r, l ? engineObjectKeep(l, l->handle) : 0);
}

const ExportBuiltin builtinRows[] = {{"new:layer", builtinNewLayer, 0, ".>L"}};

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header are what make these two visible elsewhere.
const BuiltinTable layerBuiltinTable = builtinRows;
const MethodTableRows layerMethodTable = layerMethods;
