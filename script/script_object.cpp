#include "script/script_object.h"

#include <new>

#include "core/limits.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/code_node.h"
#include "script/conversions.h"
#include "script/instances.h"
#include "script/script_class.h"

// ---- construction and destruction ----

ScriptObject::ScriptObject()
    : members{}, scriptClass(nullptr), index(0), stateFlags(0), handle(0), eventObject(false) {}

EventObject::EventObject() : branchTable(nullptr), moduleCount(0), evalLinks{} { eventObject = true; }

EventObject* eventObjectNew() {
    void* block = memAlloc(int32_t(sizeof(EventObject)), memFlagZeroFill, blockList.defaultShift);
    return new (block) EventObject();
}

void ScriptObject::destroy(uint32_t flags) {
    // The handle goes first: nothing can reach the object while it is torn down.
    if (handle) objectTableRemove(handle);
    handle = 0;
    variableSetRelease(&members);
    if (flags & objectDestroyFree) {
        this->~ScriptObject();
        memFree(this);
    }
}

void EventObject::destroy(uint32_t flags) {
    evalLinksClear(&evalLinks);
    arrayRelease(evalLinks);
    ScriptObject::destroy(flags);
}

void evalLinksClear(SharedArray<EvalLink>* links) {
    for (int32_t i = 0; i < links->count; i++) {
        EvalLink& link = links->data[i];
        if (link.owned && link.expression) codeNodeFree(link.expression);
        link.expression = nullptr;
        link.owned = 0;
    }
    links->count = 0;
}

ScriptObject* scriptObjectGet(uint32_t handle) {
    void* object = objectTableGet(handle);
    // Engine objects share the table; their blocks carry a kind word.
    if (!object || memKind(object) != 0) return nullptr;
    return static_cast<ScriptObject*>(object);
}

int32_t objectClassKind(const ScriptObject* object) {
    return object && object->scriptClass ? object->scriptClass->classKind : classKindPlain;
}

void objectSetPositional(ScriptObject* object, bool on) {
    if (on) object->stateFlags |= objectPositional;
    else object->stateFlags &= ~uint32_t(objectPositional);
}

// ---- virtual operations ----

void ScriptObject::resetMembers() {
    variableSetResetHard(&members);
    stateFlags &= ~uint32_t(objectPositional);
}

static int32_t blockUsed(const void* data) { return data ? int32_t(memUsedSize(data)) : 0; }

int32_t ScriptObject::memorySize() { return int32_t(sizeof(ScriptObject)); }

int32_t EventObject::memorySize() {
    return int32_t(sizeof(EventObject)) + blockUsed(members.names.data) + blockUsed(members.values.data);
}

bool ScriptObject::canSaveMembers(bool excludeStatic) { return !(excludeStatic && index == 0); }

bool EventObject::canSaveMembers(bool excludeStatic) {
    int32_t kind = objectClassKind(this);
    if (kind == classKindConst || kind == classKindNul) return false;
    return ScriptObject::canSaveMembers(excludeStatic);
}

bool EventObject::canBeSaved() { return objectClassKind(this) != classKindNul; }

bool EventObject::wantsLoadEvent() { return objectClassKind(this) == classKindImport; }

bool ScriptObject::requestDelete() { return instanceDelete(this); }

bool EventObject::isA(const SharedArray<Atom>& list) {
    if (!scriptClass) return false;
    return arrayFindInt(list, scriptClass->baseType) >= 0 || arrayFindInt(list, scriptClass->name) >= 0;
}

void ScriptObject::copyMembers(ScriptObject* other) {
    if (!other || other == this) return;
    // Layouts may differ (positional changes, another class): only the
    // positions both hold with one type are copied.
    int32_t n = members.values.count < other->members.values.count ? members.values.count
                                                                   : other->members.values.count;
    for (int32_t i = 0; i < n; i++) {
        Value dest = members.values.data[i];
        Value source = other->members.values.data[i];
        if (dest.type == typeNone || dest.type != source.type || !dest.payload || !source.payload) continue;
        valueAssignIn(&members, dest, source);
    }
}

void ScriptObject::assignMembers(ScriptObject* other) {
    if (!other) return;
    // Indexed walk: appending here may move other's arrays when other is this.
    for (int32_t i = 0; i < other->members.values.count; i++) {
        Atom name = other->members.names.data[i];
        Value source = other->members.values.data[i];
        Value dest = memberDeclare(this, name, source.type);
        if (dest.payload && source.payload) valueAssignIn(&members, dest, source);
    }
}

// ---- members ----

static Value noValue() { return Value{typeNone, nullptr}; }

Value memberFind(ScriptObject* object, Atom name) {
    int32_t i = variableSetFind(&object->members, name);
    return i >= 0 ? object->members.values.data[i] : noValue();
}

Value memberDeclare(ScriptObject* object, Atom name, uint32_t type) {
    int32_t i = variableSetFind(&object->members, name);
    if (i >= 0) return object->members.values.data[i];
    return variableSetAdd(&object->members, name, type);
}

static bool positionUsable(int32_t position) { return position >= 0 && countWithinLimit(int64_t(position) + 1); }

static void membersGrowTo(VariableSet* set, int32_t count) {
    if (variableSetCount(set) < count) variableSetResize(set, count);
}

Value memberDeclareAt(ScriptObject* object, int32_t position, uint32_t type) {
    VariableSet* set = &object->members;
    if (!positionUsable(position) || !valueTypeValid(type)) return noValue();
    if (type == typeNone) {
        if (position < variableSetCount(set)) set->values.data[position] = noValue();
        return noValue();
    }
    membersGrowTo(set, position + 1);
    Value v = set->values.data[position];
    if (v.type == type && v.payload) {
        valueClear(v);
        return v;
    }
    v = variableSetAllocValue(set, type, 0);
    set->values.data[position] = v;
    return v;
}

Value memberPlaceAt(ScriptObject* object, int32_t position, Atom name) {
    VariableSet* set = &object->members;
    if (!positionUsable(position)) return noValue();
    membersGrowTo(set, position + 1);
    set->names.data[position] = name;
    return set->values.data[position];
}

// The member's cell when it has exactly that type.
static void* typedCell(ScriptObject* object, Atom name, uint32_t type) {
    Value v = memberFind(object, name);
    return v.type == type ? v.payload : nullptr;
}

int32_t memberGetInteger(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeInteger);
    return cell ? *static_cast<int32_t*>(cell) : 0;
}

float memberGetFloat(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeFloat);
    return cell ? *static_cast<float*>(cell) : 0.0f;
}

Vector4 memberGetVector(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeVector);
    return cell ? *static_cast<Vector4*>(cell) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

Atom memberGetAtom(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeAtom);
    return cell ? *static_cast<Atom*>(cell) : 0;
}

uint32_t memberGetReference(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeReference);
    return cell ? handleLive(*static_cast<uint32_t*>(cell)) : 0;
}

uint32_t memberGetInstance(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeInstance);
    return cell ? handleLive(*static_cast<uint32_t*>(cell)) : 0;
}

template <typename T>
static bool setScalar(ScriptObject* object, Atom name, uint32_t type, T value) {
    void* cell = typedCell(object, name, type);
    if (!cell) return false;
    *static_cast<T*>(cell) = value;
    return true;
}

bool memberSetInteger(ScriptObject* object, Atom name, int32_t value) {
    return setScalar(object, name, typeInteger, value);
}
bool memberSetFloat(ScriptObject* object, Atom name, float value) { return setScalar(object, name, typeFloat, value); }
bool memberSetVector(ScriptObject* object, Atom name, Vector4 value) {
    return setScalar(object, name, typeVector, value);
}
bool memberSetAtom(ScriptObject* object, Atom name, Atom value) { return setScalar(object, name, typeAtom, value); }
bool memberSetReference(ScriptObject* object, Atom name, uint32_t handle) {
    return setScalar(object, name, typeReference, handle);
}
bool memberSetInstance(ScriptObject* object, Atom name, uint32_t handle) {
    return setScalar(object, name, typeInstance, handle);
}

bool memberSetTyped(ScriptObject* object, Atom name, uint32_t type, const void* payload) {
    if (!valueTypeValid(type) || type == typeNone || !payload) return false;
    void* cell = typedCell(object, name, type);
    if (!cell) return false;
    valueAssignIn(&object->members, Value{type, cell}, Value{type, const_cast<void*>(payload)});
    return true;
}

bool memberCopyFrom(ScriptObject* object, Atom name, ScriptObject* other) {
    if (!other) return false;
    Value source = memberFind(other, name);
    if (source.type == typeNone) return false;
    return memberSetTyped(object, name, source.type, source.payload);
}

bool memberZero(ScriptObject* object, Atom name) {
    Value v = memberFind(object, name);
    if (v.type == typeNone) return false;
    valueClear(v);
    return true;
}

void membersZero(ScriptObject* object) {
    for (int32_t i = 0; i < object->members.values.count; i++) valueClear(object->members.values.data[i]);
}

// ---- sizes and filters ----

static int32_t valueBytes(Value v) {
    if (!v.payload || !valueTypeValid(v.type)) return 0;
    if (v.type == typeVector) return int32_t(sizeof(Vector4));
    if (valueIsArrayType(v.type)) return blockUsed(valueArrayCell(v)->data);
    return v.type == typeNone ? 0 : 4;
}

int32_t objectMemorySizeDeep(ScriptObject* object) {
    int64_t total = object->memorySize();
    for (int32_t i = 0; i < object->members.values.count; i++) total += valueBytes(object->members.values.data[i]);
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

static SharedArray<uint32_t> filterIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list,
                                       bool wanted) {
    SharedArray<uint32_t> out;
    for (int32_t i = 0; i < objects.count; i++) {
        EventObject* o = eventObjectOf(scriptObjectGet(objects.data[i]));
        if (o && o->isA(list) == wanted) *arrayPushInt(out) = o->handle;
    }
    return out;
}

SharedArray<uint32_t> objectsFilterIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list) {
    return filterIsA(objects, list, true);
}

SharedArray<uint32_t> objectsFilterNotIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list) {
    return filterIsA(objects, list, false);
}

// ---- events and eval links ----

void EventObject::raiseEvent(Atom) {}

void EventObject::raiseEventReverse(Atom) { evalLinksClear(&evalLinks); }

void eventObjectLinkEvals(EventObject* object, ScriptClass*) { evalLinksClear(&object->evalLinks); }

void eventObjectBranchNames(EventObject*, SharedArray<Atom>* names) { names->count = 0; }

// ---- member blocks ----

bool ScriptObject::loadMembers(ChunkStream*) { return false; }

bool ScriptObject::saveMembers(ChunkStream*) { return false; }
