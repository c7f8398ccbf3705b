/*
 * Lets scripts work on animation tables: each handler receives the object and the call record,
 * reads its arguments by position, calls an animation function and puts the answer back into the
 * record. In the methods that take a frame, argument 0 is the frame and argument 1 the channel,
 * while out parameters and new cell values start at argument 2. The getters come in two sets, for
 * integer and for float frames, which share the helpers that write points, rectangles and vectors.
 * The constant tables at the end tie script names to handlers and give the kind its destroy
 * function.
 */
#include "objects/animation_class.h"

#include "core/shared_array.h"
#include "objects/animation.h"
#include "objects/engine_classes.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

namespace {

// The cast checks nothing, so these handlers may be listed only for objects of the animation kind.
Animation* self(void* object) { return static_cast<Animation*>(object); }

int32_t frameArg(const CallRecord* r) { return callArgInteger(0, r); }
// A float frame is truncated toward zero; out-of-range floats read no row.
int32_t floatFrameArg(const CallRecord* r) {
    float f = callArgFloat(0, r);
    // 2.9 gives row 2 and -0.5 gives row 0. NaN fails both comparisons and ends as -1. The test
    // must come before the conversion, because converting a float that int32_t cannot hold is
    // undefined.
    return f > -2147483648.0f && f < 2147483648.0f ? int32_t(f) : -1;
}
int32_t channelArg(const CallRecord* r) { return callArgIndex(1, r); }

void aObjName(void* o, CallRecord* r) { callResultAtom(r, self(o)->name); }
void aFrames(void* o, CallRecord* r) { callResultInteger(r, self(o)->frames); }
void aChannels(void* o, CallRecord* r) { callResultInteger(r, animationChannelCount(self(o), callArgAtom(0, r))); }
void aChannelName(void* o, CallRecord* r) {
    callResultAtom(r, animationChannelName(self(o), callArgAtom(0, r), callArgIndex(1, r)));
}

// The coordinates go out through arguments 2 and 3. When the lookup fails, the return comes before
// any write, so neither out argument is touched.
void pointOut(void* o, CallRecord* r, int32_t row) {
    AnimationPoint p;
    if (!animationGetPoint(self(o), row, channelArg(r), &p)) return;
    engineOutInteger(r, 2, p.x);
    engineOutInteger(r, 3, p.y);
}

// Works like pointOut, with the corners in arguments 2 to 5 in the order x0, y0, x1, y1.
void rectOut(void* o, CallRecord* r, int32_t row) {
    AnimationRect q;
    if (!animationGetRect(self(o), row, channelArg(r), &q)) return;
    engineOutInteger(r, 2, q.x0);
    engineOutInteger(r, 3, q.y0);
    engineOutInteger(r, 4, q.x1);
    engineOutInteger(r, 5, q.y1);
}

// There is no failure path here: whatever animationGetVector returns for the row becomes the
// result.
void vectorResult(void* o, CallRecord* r, int32_t row) {
    Vector4 v = animationGetVector(self(o), row, channelArg(r));
    callResultVector(r, v.x, v.y, v.z, v.w);
}

void aGetPoint(void* o, CallRecord* r) { pointOut(o, r, frameArg(r)); }
void aGetRect(void* o, CallRecord* r) { rectOut(o, r, frameArg(r)); }
void aGetVector(void* o, CallRecord* r) { vectorResult(o, r, frameArg(r)); }
void aGetAtom(void* o, CallRecord* r) { callResultAtom(r, animationGetAtom(self(o), frameArg(r), channelArg(r))); }
void aGetFloat(void* o, CallRecord* r) { callResultFloat(r, animationGetFloat(self(o), frameArg(r), channelArg(r))); }
void aGetInteger(void* o, CallRecord* r) {
    callResultInteger(r, animationGetInteger(self(o), frameArg(r), channelArg(r)));
}

void aGetPointFloat(void* o, CallRecord* r) { pointOut(o, r, floatFrameArg(r)); }
void aGetRectFloat(void* o, CallRecord* r) { rectOut(o, r, floatFrameArg(r)); }
void aGetVectorFloat(void* o, CallRecord* r) { vectorResult(o, r, floatFrameArg(r)); }
void aGetAtomFloat(void* o, CallRecord* r) {
    callResultAtom(r, animationGetAtom(self(o), floatFrameArg(r), channelArg(r)));
}
void aGetFloatFloat(void* o, CallRecord* r) {
    callResultFloat(r, animationGetFloatAt(self(o), callArgFloat(0, r), channelArg(r)));
}
void aGetIntegerFloat(void* o, CallRecord* r) {
    callResultInteger(r, animationGetInteger(self(o), floatFrameArg(r), channelArg(r)));
}

void aReset(void* o, CallRecord* r) {
    SharedArray<Atom> types = callArgAtoms(1, r);
    SharedArray<Atom> names = callArgAtoms(2, r);
    // An array without data is passed with count 0, so its count field is not relied on.
    animationReset(self(o), callArgInteger(0, r), types.data, types.data ? types.count : 0, names.data,
                   names.data ? names.count : 0);
    // The release has to follow animationReset, which is given raw pointers into both arrays.
    arrayRelease(types);
    arrayRelease(names);
}

// The corners are read from arguments 2 to 5 in the order getRect hands them out, so a rectangle
// read from one table can be added to another unchanged.
void aAddRect(void* o, CallRecord* r) {
    animationAddRect(self(o), frameArg(r), channelArg(r),
                     AnimationRect{callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r), callArgInteger(5, r)});
}
void aAddPoint(void* o, CallRecord* r) {
    animationAddPoint(self(o), frameArg(r), channelArg(r), AnimationPoint{callArgInteger(2, r), callArgInteger(3, r)});
}
void aAddAtom(void* o, CallRecord* r) { animationAddAtom(self(o), frameArg(r), channelArg(r), callArgAtom(2, r)); }
void aAddVector(void* o, CallRecord* r) {
    animationAddVector(self(o), frameArg(r), channelArg(r), callArgVector(2, r));
}
void aAddFloat(void* o, CallRecord* r) { animationSetFloat(self(o), frameArg(r), channelArg(r), callArgFloat(2, r)); }
void aAddInt(void* o, CallRecord* r) {
    animationSetInteger(self(o), frameArg(r), channelArg(r), callArgInteger(2, r));
}

// The string of a row has one character for each argument, so it must cover the highest position
// its handler reads: rectOut writes up to argument 5, hence six characters for getRect.
const ExportMethod animationMethods[] = {
    {"objName", aObjName},
    {"frames", aFrames},
    {"channels", aChannels, 1, "a"},
    {"channelName", aChannelName, 1, "an"},
    {"getPoint", aGetPoint, 3, "nn&&"},
    {"getRect", aGetRect, 3, "nn&&&&"},
    {"getVector", aGetVector, 1, "nn"},
    {"getAtom", aGetAtom, 1, "nn"},
    {"getFloat", aGetFloat, 1, "nn"},
    {"getInteger", aGetInteger, 1, "nn"},
    {"getPointFloat", aGetPointFloat, 3, "nn&&"},
    {"getRectFloat", aGetRectFloat, 3, "nn&&&&"},
    {"getVectorFloat", aGetVectorFloat, 1, "nn"},
    {"getAtomFloat", aGetAtomFloat, 1, "nn"},
    {"getFloatFloat", aGetFloatFloat, 1, "nn"},
    {"getIntegerFloat", aGetIntegerFloat, 1, "nn"},
    {"load", engineClassNothing},
    {"save", engineClassNothing},
    {"reset", aReset, 1, "n.."},
    {"addRect", aAddRect, 6, "nnnnnn"},
    {"addPoint", aAddPoint, 4, "nnnn"},
    {"addAtom", aAddAtom, 3, "nna"},
    {"addVector", aAddVector, 3, "nnv"},
    {"addFloat", aAddFloat, 3, "nnn"},
    {"addInt", aAddInt, 3, "nnn"},
};

void builtinNewAnimation(CallRecord* record) { engineObjectResult(record, animationCreate(callArgAtom(0, record))); }

// Adapts animationDestroy to the untyped pointer that the kind's destroy entry takes.
void animationFree(void* object) { animationDestroy(static_cast<Animation*>(object)); }

const ExportBuiltin builtinRows[] = {{"new:animation", builtinNewAnimation, 0, "a>A"}};

}  // namespace

// A const at namespace scope is local to its file by default. The extern declarations in the
// included header are what make these three names visible to the linker.
const BuiltinTable animationBuiltinTable = builtinRows;
const MethodTableRows animationMethodTable = animationMethods;
const EngineKindOps animationKindOps = {.destroy = animationFree};
