/*
 * Gives scripts control over animators through thin handlers that either touch the fields directly
 * or call the animator functions. Limits and speed are plain stores that show their effect at the
 * next step, while set and setAni can write the target at once. Nothing here creates an animator;
 * the file exports just the method table.
 */
#include "objects/animator_class.h"

#include "objects/animator.h"
#include "objects/engine_classes.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

namespace {

Animator* self(void* object) { return static_cast<Animator*>(object); }

void mSet(void* o, CallRecord* r) { animatorSet(self(o), callArgFloat(0, r)); }
// The current value is not pulled inside a new limit: if max drops below it, a rising animator
// just stays where it is.
void mSetMin(void* o, CallRecord* r) { self(o)->min = callArgFloat(0, r); }
void mSetMax(void* o, CallRecord* r) { self(o)->max = callArgFloat(0, r); }
void mSetSpeed(void* o, CallRecord* r) { self(o)->speed = callArgFloat(0, r); }
void mSetLimits(void* o, CallRecord* r) {
    self(o)->min = callArgFloat(0, r);
    self(o)->max = callArgFloat(1, r);
}
void mSetLoop(void* o, CallRecord* r) { animatorSetLoop(self(o), callArgAtom(0, r)); }
// Reads the float being driven, so with a table bound this is the sampled value and getFrame gives
// the position. A target that is gone reads as 0.
void mGet(void* o, CallRecord* r) {
    float* target = animatorTargetFloat(self(o));
    callResultFloat(r, target ? *target : 0.0f);
}
void mGetMin(void* o, CallRecord* r) { callResultFloat(r, self(o)->min); }
void mGetMax(void* o, CallRecord* r) { callResultFloat(r, self(o)->max); }
void mGetSpeed(void* o, CallRecord* r) { callResultFloat(r, self(o)->speed); }
void mGetFrame(void* o, CallRecord* r) { callResultFloat(r, self(o)->position); }
void mBlendSpeed(void* o, CallRecord* r) { animatorBlendSpeed(self(o), callArgFloat(0, r), callArgFloat(1, r)); }
void mBlendTime(void* o, CallRecord* r) { animatorBlendTime(self(o), callArgFloat(0, r), callArgFloat(1, r)); }
void mScaleSpeed(void* o, CallRecord* r) { animatorScaleSpeed(self(o), callArgFloat(0, r)); }

// Not an INSTANCE: the table goes; an INSTANCE of another kind binds nothing.
void mSetAni(void* o, CallRecord* r) {
    if (callArg(0, r).type != typeInstance) {
        animatorSetAnimation(self(o), 0, 0);
        return;
    }
    // This return keeps the table already bound. Passing the handle on would remove it, because
    // animatorSetAnimation takes a wrong kind as no table.
    if (!callArgInstanceOfKind(0, r, kindAnimation)) return;
    // The handle is stored rather than the pointer, so the destruction of the animation is noticed
    // at the next lookup.
    animatorSetAnimation(self(o), callArgInstanceHandle(0, r), callArgIndex(1, r));
}

const ExportMethod animatorMethods[] = {
    {"objClass", engineClassObjClass}, {"set", mSet, 1, "n"},
    {"setMin", mSetMin, 1, "n"},               {"setMax", mSetMax, 1, "n"},
    {"setSpeed", mSetSpeed, 1, "n"},           {"setLimits", mSetLimits, 2, "nn"},
    {"setLoop", mSetLoop, 0, "a"},             {"get", mGet},
    {"getMin", mGetMin},               {"getMax", mGetMax},
    {"getSpeed", mGetSpeed},           {"getFrame", mGetFrame},
    {"blendSpeed", mBlendSpeed, 2, "nn"},       {"blendTime", mBlendTime, 2, "nn"},
    {"scaleSpeed", mScaleSpeed, 1, "n"},       {"setAni", mSetAni, 0, "An"},
};

}  // namespace

const MethodTableRows animatorMethodTable = animatorMethods;
