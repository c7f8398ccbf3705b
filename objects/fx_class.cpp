// The script class "fx" and the constructor "new:fx".

#include "objects/fx_class.h"

#include "objects/animator.h"
#include "objects/engine_classes.h"
#include "objects/fx.h"
#include "objects/sprite.h"
#include "render/brush.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

namespace {

struct FxClassAtoms {
    Atom axis, brush;
};

const FxClassAtoms& fxClassAtoms() { return atomsInterned<FxClassAtoms>("axis", "brush"); }

// A plain cast without a kind check: a function that uses it must be called with an emitter as its
// object.
FxEmitter* self(void* object) { return static_cast<FxEmitter*>(object); }

// Null unless the argument is an emitter; callers take that as "no emitter given", so copy and
// copyAxis do nothing and partSetFX detaches.
FxEmitter* fxArg(int32_t i, const CallRecord* r) { return static_cast<FxEmitter*>(callArgInstanceOfKind(i, r, kindFx)); }

void mShow(void* o, CallRecord* r) { self(o)->shown = callArgBool(0, r) ? 1 : 0; }
void mClear(void* o, CallRecord*) { fxClear(self(o)); }
// Sets the flag and nothing else: particles in flight stay, so "terminated" may answer 0 until
// stepping has aged them out.
void mTerminate(void* o, CallRecord*) { self(o)->terminating = 1; }
// Looks for particles alone, not at the terminating flag: an emitter that holds no particle yet
// answers 1 too.
void mTerminated(void* o, CallRecord* r) { callResultInteger(r, self(o)->particles ? 0 : 1); }

// Not a sprite, or a part the sprite lacks: the emitter is detached.
void mSetLoc(void* o, CallRecord* r) {
    Sprite* sprite = static_cast<Sprite*>(callArgInstanceOfKind(0, r, kindSprite));
    fxAttach(self(o), sprite, callArgIndex(1, r), callArgBool(2, r));
}

void mGetNext(void* o, CallRecord* r) {
    FxEmitter* next = self(o)->next;
    callResultInstance(r, next ? next->handle : 0);
}

void mSetInteger(void*, CallRecord* r) { (void)callArgInteger(1, r); }

void mSetFloat(void* o, CallRecord* r) {
    // setFxParam gives the address of the field that belongs to the key, so the value is written
    // straight into the emitter; for an unknown key it gives null and nothing changes.
    if (float* field = setFxParam(self(o), callArgAtom(0, r))) *field = callArgFloat(1, r);
}

void mSetAtom(void* o, CallRecord* r) { fxSetAtomParam(self(o), callArgAtom(0, r), callArgAtom(1, r)); }

// Storage of fewer than four floats changes nothing.
void mSetVector(void* o, CallRecord* r) {
    if (callArgAtom(0, r) != fxClassAtoms().axis) return;
    FloatSpan v = callArgFloatPtr(1, r);
    if (!v.data || v.count < 4) return;
    FxEmitter* e = self(o);
    // The same order as the four arguments of setAxis, so both calls set the same axes from the
    // same sequence; further floats are ignored.
    e->axisXx = v.data[0], e->axisXy = v.data[1], e->axisYx = v.data[2], e->axisYy = v.data[3];
}

// An object of the wrong kind clears the setting like a missing one.
void mSetObject(void* o, CallRecord* r) {
    Atom key = callArgAtom(0, r);
    uint32_t handle = callArgInstanceHandle(1, r);
    // Only the brush key is checked against brushes; any other key is checked as a texture key. A
    // texture's handle given for "brush" therefore fails the test and clears the brush, while a
    // key that fxSetObject does not know is refused there.
    bool brush = key == fxClassAtoms().brush;
    bool fits = brush ? brushFromHandle(handle) != nullptr : textureFromHandle(handle) != nullptr;
    fxSetObject(self(o), key, fits ? handle : 0);
}

void mSetSpeed(void* o, CallRecord* r) { self(o)->speed = callArgFloat(0, r); }

void mSetAxis(void* o, CallRecord* r) {
    FxEmitter* e = self(o);
    e->axisXx = callArgFloat(0, r), e->axisXy = callArgFloat(1, r);
    e->axisYx = callArgFloat(2, r), e->axisYy = callArgFloat(3, r);
}

void mSetSources(void* o, CallRecord* r) {
    FloatSpan positions = callArgFloatPtr(1, r);
    IntSpan bits = callArgIntegersData(2, r);
    IntSpan bases = callArgIntegersData(3, r);
    fxSetSources(self(o), callArgInteger(0, r), positions.data, positions.count, bits.data, bits.count, bases.data,
                 bases.count);
}

void mSetSourcesOff(void* o, CallRecord*) { fxSetSources(self(o), 0, nullptr, 0, nullptr, 0, nullptr, 0); }

void mAnimator(void* o, CallRecord* r) {
    Animator* a = fxAttachAnimator(self(o), callArgAtom(0, r));
    callResultInstance(r, a ? a->handle : 0);
}

void mCopy(void* o, CallRecord* r) {
    if (FxEmitter* source = fxArg(0, r)) fxCopyParams(self(o), source);
}

void mCopyAxis(void* o, CallRecord* r) {
    if (FxEmitter* source = fxArg(0, r)) fxCopyAxisFrom(self(o), source);
}

void mRender(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    float dt = callArgFloat(2, r);
    // Stepping comes before drawing, so what this call emits shows at once. A dt of 0 draws the
    // present state again without moving, ageing or emitting. Both calls also cover the emitters
    // that follow this one in its list.
    if (dt != 0.0f) fxStep(self(o), dt, 0, 0, x, y);
    fxDraw(self(o), 0, 0, x, y);
}

void mRenderOffset(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    // The script gives the position before the offset, while fxStep and fxDraw take the offset
    // first.
    int32_t ox = callArgInteger(2, r), oy = callArgInteger(3, r);
    float dt = callArgFloat(4, r);
    if (dt != 0.0f) fxStep(self(o), dt, ox, oy, x, y);
    fxDraw(self(o), ox, oy, x, y);
}

void mInsertParticles(void* o, CallRecord* r) {
    FloatSpan vectors = callArgFloatPtr(1, r);
    FloatSpan rates = callArgFloatPtr(2, r);
    IntSpan colours = callArgIntegersData(3, r);
    fxInsertParticles(self(o), callArgInteger(0, r), vectors.data, vectors.count, rates.data, rates.count,
                      colours.data, colours.count);
}

const ExportMethod fxMethods[] = {
    {"objClass", engineClassObjClass},
    {"show", mShow, 0, "."},
    {"clear", mClear},
    {"terminate", mTerminate},
    {"terminated", mTerminated},
    {"setLoc", mSetLoc, 0, "Sn."},
    {"getNext", mGetNext, 0, ">F"},
    {"setInteger", mSetInteger, 0, "an"},
    {"setFloat", mSetFloat, 2, "an"},
    {"setAtom", mSetAtom, 2, "aa"},
    {"setVector", mSetVector, 2, "a."},
    {"setObject", mSetObject, 1, "a."},
    {"setSpeed", mSetSpeed, 1, "n"},
    {"setAxis", mSetAxis, 4, "nnnn"},
    {"setSources", mSetSources, 1, "n..."},
    {"setSourcesOff", mSetSourcesOff},
    {"animator", mAnimator, 1, "a>N"},
    {"copy", mCopy, 1, "F"},
    {"copyAxis", mCopyAxis, 1, "F"},
    {"render", mRender, 2, "nnn"},
    {"renderOffset", mRenderOffset, 4, "nnnnn"},
    {"insertParticles", mInsertParticles, 4, "n..."},
};

// ---- the sprite methods that reach a part's list ----

Sprite* spriteSelf(void* object) { return static_cast<Sprite*>(object); }

void sPartFX(void* o, CallRecord* r) {
    SpritePart* p = spritePart(spriteSelf(o), callArgIndex(0, r));
    callResultInstance(r, p && p->fx ? p->fx->handle : 0);
}

// The emitters' handles in list order; nothing without an argument.
void sPartFXs(void* o, CallRecord* r) {
    if (r->args.count < 1) return;
    SpritePart* p = spritePart(spriteSelf(o), callArgIndex(0, r));
    int32_t n = 0;
    // Counted first so that the array is sized once; a part the sprite lacks counts 0 and gives an
    // empty list.
    for (FxEmitter* e = p ? p->fx : nullptr; e; e = e->next) n++;
    SharedArray<int32_t> handles{};
    arrayPrepare(handles, n);
    int32_t i = 0;
    for (FxEmitter* e = p ? p->fx : nullptr; e && i < n; e = e->next) handles.data[i++] = int32_t(e->handle);
    callResultIntegers(r, &handles);
}

// With an emitter it heads the part's list; without one the part's first
// emitter is detached and lives on.
void sPartSetFX(void* o, CallRecord* r) {
    Sprite* s = spriteSelf(o);
    SpritePart* p = spritePart(s, callArgIndex(0, r));
    if (!p) return;
    if (FxEmitter* e = fxArg(1, r)) {
        // fxAttach also takes the emitter out of any list it was in, so one call moves it between
        // parts or sprites.
        fxAttach(e, s, callArgIndex(0, r), false);
    } else if (p->fx) {
        // Only the head goes: with A, B in the list, B becomes the head and a second call detaches
        // it.
        fxDetach(p->fx);
    }
}

const ExportMethod spriteFxMethods[] = {
    {"partFX", sPartFX, 0, "n>F"},
    {"partFXs", sPartFXs, 1, "n"},
    {"partSetFX", sPartSetFX, 0, "nF"},
};

void builtinNewFx(CallRecord* record) {
    FxEmitter* e = fxCreate(callArgAtom(0, record));
    // fxCreate gives null when memory runs out; the script then receives handle 0.
    callResultInstance(record, e ? engineObjectKeep(e, e->handle) : 0);
}

const ExportBuiltin builtinRows[] = {{"new:fx", builtinNewFx, 1, "a>F"}};

}  // namespace

// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header make these three tables visible elsewhere.
const BuiltinTable fxBuiltinTable = builtinRows;
const MethodTableRows fxMethodTable = fxMethods;
const MethodTableRows spriteFxMethodTable = spriteFxMethods;
