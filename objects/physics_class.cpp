// The script class "physics" and the constructor "new:physics".

#include "objects/physics_class.h"

#include <new>

#include "core/memory.h"
#include "core/shared_array.h"
#include "objects/animator.h"
#include "objects/engine_classes.h"
#include "objects/physics.h"
#include "objects/sprite.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/globals.h"
#include "script/script_object.h"
#include "script/value.h"
#include "script/variable_set.h"

namespace {

PhysicsBody* self(void* object) { return static_cast<PhysicsBody*>(object); }

// The float a script value's storage starts with: a FLOAT, a VECTOR's x, or
// the first element of a FLOATS or VECTORS array (made the holder's own, so
// no other sharer sees the write). Null for other types and empty arrays.
float* valueFloatStorage(Value v) {
    if (!v.payload) return nullptr;
    switch (v.type) {
    case typeFloat: return valueFloatCell(v);
    case typeVector: return &valueVectorCell(v)->x;
    case typeFloats: {
        SharedArray<float>* a = valueTypedCell<float>(v);
        if (!a->data || a->count < 1) return nullptr;
        arrayMakeUnique(*a);
        return a->data;
    }
    case typeVectors: {
        SharedArray<Vector4>* a = valueTypedCell<Vector4>(v);
        if (!a->data || a->count < 1) return nullptr;
        arrayMakeUnique(*a);
        return &a->data->x;
    }
    default: return nullptr;
    }
}

// ---- animatorFloat's binding ----
//
// An animator keeps no pointer into a script variable: it names the variable
// by a checked reference and asks for the float before every write. A member
// of the calling instance is named by the instance's handle and the member's
// slot, a global by its slot; an array that is neither is kept alive by a
// share of its block. A variable that is gone (the instance destroyed, the
// slot changed type) gives no float and the animator writes nothing.

struct ScriptFloatRef {
    enum Kind : uint8_t { member, global, arrayFloats, arrayVectors } kind;
    uint32_t objectHandle;
    int32_t slot;
    SharedArray<float> floats;
    SharedArray<Vector4> vectors;
};

float* refResolve(void* context) {
    ScriptFloatRef* ref = static_cast<ScriptFloatRef*>(context);
    switch (ref->kind) {
    case ScriptFloatRef::member: {
        ScriptObject* o = scriptObjectGet(ref->objectHandle);
        if (!o || ref->slot >= variableSetCount(&o->members)) return nullptr;
        return valueFloatStorage(variableSetValueAt(&o->members, ref->slot));
    }
    case ScriptFloatRef::global: {
        const SharedArray<Value>& g = globalTables.globalValues;
        if (!g.data || ref->slot >= g.count) return nullptr;
        return valueFloatStorage(g.data[ref->slot]);
    }
    case ScriptFloatRef::arrayFloats: return ref->floats.data && ref->floats.count > 0 ? ref->floats.data : nullptr;
    case ScriptFloatRef::arrayVectors:
        return ref->vectors.data && ref->vectors.count > 0 ? &ref->vectors.data->x : nullptr;
    }
    return nullptr;
}

void refRelease(void* context) {
    ScriptFloatRef* ref = static_cast<ScriptFloatRef*>(context);
    arrayRelease(ref->floats);
    arrayRelease(ref->vectors);
    ref->~ScriptFloatRef();
    memFree(ref);
}

int32_t slotOfCell(const SharedArray<Value>& values, const void* cell) {
    if (!values.data) return -1;
    for (int32_t i = 0; i < values.count; i++) {
        if (values.data[i].payload == cell) return i;
    }
    return -1;
}

// The checked reference of the argument's variable; false when its storage
// gives no float or cannot be named safely (a local of the calling branch).
bool refFind(const CallRecord* r, Value v, ScriptFloatRef* ref) {
    if (!valueFloatStorage(v)) return false;
    ref->objectHandle = 0;
    ref->slot = -1;
    if (ScriptObject* caller = scriptObjectGet(r->caller)) {
        int32_t slot = slotOfCell(caller->members.values, v.payload);
        if (slot >= 0) {
            ref->kind = ScriptFloatRef::member;
            ref->objectHandle = caller->handle;
            ref->slot = slot;
            return true;
        }
    }
    int32_t slot = slotOfCell(globalTables.globalValues, v.payload);
    if (slot >= 0) {
        ref->kind = ScriptFloatRef::global;
        ref->slot = slot;
        return true;
    }
    if (v.type == typeFloats) {
        ref->kind = ScriptFloatRef::arrayFloats;
        arrayShareInit(ref->floats, *valueTypedCell<float>(v));
        return true;
    }
    if (v.type == typeVectors) {
        ref->kind = ScriptFloatRef::arrayVectors;
        arrayShareInit(ref->vectors, *valueTypedCell<Vector4>(v));
        return true;
    }
    return false;
}

// ---- methods ----

void mSetPos(void* o, CallRecord* r) {
    PhysicsBody* b = self(o);
    b->posX = callArgFloat(0, r);
    b->posY = callArgFloat(1, r);
    physicsSyncSprite(b);
}

void mSetVel(void* o, CallRecord* r) {
    self(o)->velX = callArgFloat(0, r);
    self(o)->velY = callArgFloat(1, r);
}

void mSetLifetime(void* o, CallRecord* r) { self(o)->lifetime = callArgFloat(0, r); }

// Anything but a live sprite unlinks the body.
void mSetSprite(void* o, CallRecord* r) {
    physicsSetSprite(self(o), static_cast<Sprite*>(callArgInstanceOfKind(0, r, kindSprite)));
}

void mPosX(void* o, CallRecord* r) { callResultFloat(r, self(o)->posX); }
void mPosY(void* o, CallRecord* r) { callResultFloat(r, self(o)->posY); }
void mLifetime(void* o, CallRecord* r) { callResultFloat(r, self(o)->lifetime); }

// A part the sprite lacks writes nothing.
void mPartPos(void* o, CallRecord* r) {
    float x, y;
    if (!physicsPartPos(self(o), callArgIndex(0, r), &x, &y)) return;
    if (float* out = valueFloatStorage(callArg(1, r))) *out = x;
    if (float* out = valueFloatStorage(callArg(2, r))) *out = y;
}

void mSprite(void* o, CallRecord* r) {
    Sprite* s = self(o)->sprite;
    callResultInstance(r, s ? s->handle : 0);
}

void animatorResult(CallRecord* r, Animator* a) { callResultInstance(r, a ? a->handle : 0); }

void mAnimator(void* o, CallRecord* r) { animatorResult(r, physicsAttachAnimator(self(o), callArgAtom(0, r))); }

// The other animator is named by its handle, so freeing its chain first
// leaves this one writing nothing.
void mAnimatorAnimator(void* o, CallRecord* r) {
    Animator* other = animatorFromHandle(callArgInstanceHandle(0, r));
    Atom field = callArgAtom(1, r);
    if (!other || !animatorFieldByName(other, field)) {
        callResultInstance(r, 0);
        return;
    }
    AnimatorTarget target;
    target.animatorHandle = other->handle;
    target.animatorField = field;
    animatorResult(r, animatorAttach(&self(o)->animators, target));
}

void mAnimatorFloat(void* o, CallRecord* r) {
    ScriptFloatRef found{};
    if (!refFind(r, callArg(0, r), &found)) {
        callResultInstance(r, 0);
        return;
    }
    void* block = memAllocDefault(int32_t(sizeof(ScriptFloatRef)));
    if (!block) {
        arrayRelease(found.floats);
        arrayRelease(found.vectors);
        callResultInstance(r, 0);
        return;
    }
    ScriptFloatRef* ref = new (block) ScriptFloatRef(found);
    AnimatorTarget target;
    target.resolve = refResolve;
    target.context = ref;
    target.release = refRelease;
    animatorResult(r, animatorAttach(&self(o)->animators, target));
}

void mAnimatorsClear(void* o, CallRecord*) { physicsClearAnimators(self(o)); }
void mTerminate(void* o, CallRecord*) { self(o)->lifetime = 0.0f; }

const ExportMethod physicsMethods[] = {
    {"objClass", engineClassObjClass},
    {"setPos", mSetPos, 2, "nn"},
    {"setVel", mSetVel, 2, "nn"},
    {"setLifetime", mSetLifetime, 1, "n"},
    {"setSprite", mSetSprite, 0, "S"},
    {"posX", mPosX},
    {"posY", mPosY},
    {"lifetime", mLifetime},
    {"partPos", mPartPos, 2, "n&&"},
    {"sprite", mSprite, 0, ">S"},
    {"animator", mAnimator, 1, "a>N"},
    {"animatorAnimator", mAnimatorAnimator, 1, "Na>N"},
    {"animatorFloat", mAnimatorFloat, 1, "&>N"},
    {"animatorsClear", mAnimatorsClear},
    {"terminate", mTerminate},
};

// ---- the sprite methods that reach its body ----

// A body another sprite holds is taken from it first, so that a body drives
// at most one sprite. The sprite keeps its position.
void sSetPhysics(void* o, CallRecord* r) {
    Sprite* s = static_cast<Sprite*>(o);
    PhysicsBody* body = static_cast<PhysicsBody*>(callArgInstanceOfKind(0, r, kindPhysics));
    if (PhysicsBody* old = s->physics) old->sprite = nullptr;
    s->physics = nullptr;
    if (!body) return;
    if (Sprite* other = body->sprite) other->physics = nullptr;
    body->sprite = s;
    s->physics = body;
}

void sPhysics(void* o, CallRecord* r) {
    PhysicsBody* body = static_cast<Sprite*>(o)->physics;
    callResultInstance(r, body ? body->handle : 0);
}

const ExportMethod spritePhysicsMethods[] = {
    {"setPhysics", sSetPhysics, 0, "P"},
    {"physics", sPhysics, 0, ">P"},
};

void builtinNewPhysics(CallRecord* record) {
    PhysicsBody* b = physicsCreate(nullptr);
    callResultInstance(record, b ? engineObjectKeep(b, b->handle) : 0);
}

const ExportBuiltin builtinRows[] = {{"new:physics", builtinNewPhysics, 0, ".>P"}};

}  // namespace

const BuiltinTable physicsBuiltinTable = builtinRows;
const MethodTableRows physicsMethodTable = physicsMethods;
const MethodTableRows spritePhysicsMethodTable = spritePhysicsMethods;
