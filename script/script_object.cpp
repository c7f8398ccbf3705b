/*
 * Keeps a script object's named, typed members and carries them through its life: creation,
 * events, copying, saving, loading and destruction. Members are a pair of parallel arrays, names
 * and values, where a value is a type and a pointer to its cell, and the typed getters, setters,
 * copiers and stream routines work on those cells. The event variant adds the class's new and free
 * branches and the object's eval links. Script run by an event or a reference read may destroy the
 * object or change its members, so handle or position is checked again afterwards.
 */
#include "script/script_object.h"

#include <new>

#include "core/limits.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "data/chunk_stream.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/conversions.h"
#include "script/eval_links.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/temporaries.h"

// ---- construction and destruction ----

ScriptObject::ScriptObject()
    : members{}, scriptClass(nullptr), index(0), stateFlags(0), handle(0), eventObject(false) {}

// The base constructor clears eventObject, and a base field cannot stand in this initialiser list,
// so the flag is set in the body.
EventObject::EventObject() : branchTable(nullptr), moduleCount(0), evalLinks{} { eventObject = true; }

EventObject* eventObjectNew() {
    // The constructors set every field: the block needs no zeroing first.
    void* block = memAlloc(int32_t(sizeof(EventObject)), 0, blockList.defaultShift);
    // Built in place in a memAlloc block, which is why its life ends with destroy and
    // objectDestroyFree: that runs the destructor and then memFree.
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

// The eval links go before the base part, because ScriptObject::destroy may free the block that
// holds them. The handle is still in the object table while they are cleared.
void EventObject::destroy(uint32_t flags) {
    if (evalLinks.count > 0) evalLinksClear(&evalLinks);
    arrayRelease(evalLinks);
    ScriptObject::destroy(flags);
}


int32_t objectClassKind(const ScriptObject* object) {
    return object && object->scriptClass ? object->scriptClass->classKind : classKindPlain;
}

// The flag picks how a saved member set is read back: saveMembers stores it as a byte, and
// loadMembers then goes by position instead of by name.
void objectSetPositional(ScriptObject* object, bool on) {
    if (on) object->stateFlags |= objectPositional;
    else object->stateFlags &= ~uint32_t(objectPositional);
}

// ---- virtual operations ----

void ScriptObject::resetMembers() {
    variableSetResetHard(&members);
    stateFlags &= ~uint32_t(objectPositional);
}

void EventObject::resetMembers() {
    evalLinksClear(&evalLinks);
    ScriptObject::resetMembers();
}

static int32_t blockUsed(const void* data) { return data ? int32_t(memUsedSize(data)) : 0; }

int32_t ScriptObject::memorySize() { return int32_t(sizeof(ScriptObject)); }

// Adds the blocks of the two member arrays, which the base version leaves out; the cells the
// values point to are counted by objectMemorySizeDeep.
int32_t EventObject::memorySize() {
    return int32_t(sizeof(EventObject)) + blockUsed(members.names.data) + blockUsed(members.values.data);
}

// Index 0 is refused only when excludeStatic is set: index 0 with false gives true, index 0 with
// true gives false, and index 3 gives true either way.
bool ScriptObject::canSaveMembers(bool excludeStatic) { return !(excludeStatic && index == 0); }

// The class kind decides first: members of const and nul classes are refused whatever the index.
bool EventObject::canSaveMembers(bool excludeStatic) {
    int32_t kind = objectClassKind(this);
    if (kind == classKindConst || kind == classKindNul) return false;
    return ScriptObject::canSaveMembers(excludeStatic);
}

// Looser than canSaveMembers: an object of a const class may be saved although its members are
// not.
bool EventObject::canBeSaved() { return objectClassKind(this) != classKindNul; }

bool EventObject::wantsLoadEvent() { return objectClassKind(this) == classKindImport; }

bool ScriptObject::requestDelete() { return instanceDelete(this); }

// Compares the base type and the plain class name, not the qualified name and not the parents. An
// object without a class matches nothing, so objectsFilterNotIsA keeps it.
bool EventObject::isA(const SharedArray<Atom>& list) {
    if (!scriptClass) return false;
    return arrayFind(list, scriptClass->baseType) >= 0 || arrayFind(list, scriptClass->name) >= 0;
}

void ScriptObject::copyMembers(ScriptObject* other) {
    if (!other || other == this) return;
    // Layouts may differ (positional changes, another class): only the
    // positions both hold with one type are copied.
    int32_t n = members.values.count < other->members.values.count ? members.values.count
                                                                   : other->members.values.count;
    // Pairs members by position, not by name: with 3 members here and 5 in other, positions 0 to 2
    // are looked at, and a position whose types differ keeps its value.
    for (int32_t i = 0; i < n; i++) {
        Value dest = members.values.data[i];
        Value source = other->members.values.data[i];
        if (dest.type == typeNone || dest.type != source.type || !dest.payload || !source.payload) continue;
        valueAssignIn(&members, dest, source);
    }
}

// Pairs members by name, unlike copyMembers. A name missing here is added with the source's type,
// so the set may grow; members that other lacks are left alone.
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

// The Value returned points at the member's own cell, so writing through it changes the member. A
// type of typeNone can mean an unknown name or a member that holds none.
Value memberFind(ScriptObject* object, Atom name) {
    int32_t i = variableSetFind(&object->members, name);
    return i >= 0 ? object->members.values.data[i] : noValue();
}

Value memberDeclare(ScriptObject* object, Atom name, uint32_t type) {
    int32_t i = variableSetFind(&object->members, name);
    // An existing member is returned with the type it has, even if another was asked for: a FLOAT
    // member asked for as typeInteger comes back as FLOAT.
    if (i >= 0) return object->members.values.data[i];
    return variableSetAdd(&object->members, name, type);
}

// Positions start at 0 here, so position p needs p + 1 members. The sum is made in 64 bits because
// INT32_MAX + 1 would overflow an int32_t.
static bool positionUsable(int32_t position) { return position >= 0 && countWithinLimit(int64_t(position) + 1); }

static void membersGrowTo(VariableSet* set, int32_t count) {
    if (variableSetCount(set) < count) variableSetResize(set, count);
}

// Gives the position a cell of the wanted type, growing the set if needed. A result of typeNone
// means that the position or type was refused, or that none was asked for.
Value memberDeclareAt(ScriptObject* object, int32_t position, uint32_t type) {
    VariableSet* set = &object->members;
    if (!positionUsable(position) || !valueTypeValid(type)) return noValue();
    if (type == typeNone) {
        if (position < variableSetCount(set)) set->values.data[position] = noValue();
        return noValue();
    }
    membersGrowTo(set, position + 1);
    // Read only after the growth, which may move the values array.
    Value v = set->values.data[position];
    // A cell of the same type is cleared and reused, so pointers to it stay good; otherwise the
    // position gets a new cell.
    if (v.type == type && v.payload) {
        valueClear(v);
        return v;
    }
    v = variableSetAllocValue(set, type, 0);
    set->values.data[position] = v;
    return v;
}

// Names a position without touching its value, so the returned Value may still be of type none,
// and the caller fills it as loadMembers does.
Value memberPlaceAt(ScriptObject* object, int32_t position, Atom name) {
    VariableSet* set = &object->members;
    if (!positionUsable(position)) return noValue();
    membersGrowTo(set, position + 1);
    arrayMakeUnique(set->names);  // a fresh object shares its class's names
    set->names.data[position] = name;
    variableSetNamesChanged(set);
    return set->values.data[position];
}

// The member's cell when it has exactly that type.
static void* typedCell(ScriptObject* object, Atom name, uint32_t type) {
    Value v = memberFind(object, name);
    return v.type == type ? v.payload : nullptr;
}

// The getters neither convert nor report: a FLOAT member holding 2.5 read here gives 0, the same
// as a missing member.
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

// The stored handle goes through handleLive on the way out, whereas memberSetReference stores what
// it is given.
uint32_t memberGetReference(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeReference);
    return cell ? handleLive(*static_cast<uint32_t*>(cell)) : 0;
}

uint32_t memberGetInstance(ScriptObject* object, Atom name) {
    void* cell = typedCell(object, name, typeInstance);
    return cell ? handleLive(*static_cast<uint32_t*>(cell)) : 0;
}

// T has to be the C++ type behind the type code, since the cast is not checked; each setter below
// fixes that pair. A missing member or one of another type is left alone and gives false.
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
    // Assigned through the value layer rather than by plain copy, because this path also takes
    // array types. The const_cast is needed since Value holds a plain pointer.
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
    // For an array type this is its own data block only; what the elements of an ARRAY point to is
    // not added.
    if (valueIsArrayType(v.type)) return blockUsed(valueArrayCell(v)->data);
    return v.type == typeNone ? 0 : 4;
}

int32_t objectMemorySizeDeep(ScriptObject* object) {
    int64_t total = object->memorySize();
    for (int32_t i = 0; i < object->members.values.count; i++) total += valueBytes(object->members.values.data[i]);
    // Summed in 64 bits and capped, so many large arrays give INT32_MAX instead of a negative
    // size.
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

// An entry with no event object behind it lands in neither filter, so the two results need not add
// up to the input. Order and duplicates are kept.
static SharedArray<uint32_t> filterIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list,
                                       bool wanted) {
    SharedArray<uint32_t> out;
    for (int32_t i = 0; i < objects.count; i++) {
        EventObject* o = eventObjectOf(scriptObjectGet(objects.data[i]));
        if (o && o->isA(list) == wanted) *arrayGrow(out, 1) = o->handle;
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

// True when the class has "free" (reverse) or "new" branches to run.
static bool eventBranchesDue(const EventObject* object, bool reverse) {
    const BranchTable* table = object->branchTable;
    return table && (reverse ? table->freeBranches : table->newBranches).count > 0;
}

// Runs the class's "new" (first to last) or "free" branches (last to first)
// with the event as the one ATOM argument. Kept out of line: most objects
// have none, and their callers stay a test and a return.
[[gnu::noinline]] static void eventBranchesRun(EventObject* object, Atom event, bool reverse) {
    BranchTable* table = object->branchTable;
    // Tested again although raiseEvent has done so: eventObjectFree also calls in when the object
    // has eval links but no free branches.
    if (!eventBranchesDue(object, reverse)) return;
    // A share of the list: a run-time compile may rebuild the table meanwhile.
    SharedArray<Branch*> branches;
    arrayShareInit(branches, reverse ? table->freeBranches : table->newBranches);
    if (branches.count > 0) {
        // The one argument lives here, as arguments on the run-slot stack do:
        // a branch that asks for its arguments as an array gets a copy.
        Value arg = tempAtom(event);
        uint32_t handle = object->handle;
        CallRecord record = {};
        record.args = SharedArray<Value>{&arg, 1};
        record.argsOnStack = 1;
        record.caller = handle;
        record.target = handle;
        for (int32_t k = 0; k < branches.count; k++) {
            // A branch may have destroyed the object; the rest of the list is then skipped. Only
            // the pointer is compared, so nothing is read from a freed block.
            if (objectTableGet(handle) != object) break;
            // Cleared for each branch, so a result left by the one before does not show in the
            // next call.
            record.resultType = typeNone;
            record.result = nullptr;
            branchRun(branches.data[reverse ? branches.count - 1 - k : k], &record);
        }
    }
    arrayRelease(branches);
}

void EventObject::raiseEvent(Atom event) {
    if (eventBranchesDue(this, false)) eventBranchesRun(this, event, false);
}

// The "free" branches, then the eval links if the object is still there.
[[gnu::noinline]] static void eventObjectFree(EventObject* object, Atom event) {
    // Taken before the branches run, since afterwards object may point to a freed block; the check
    // below compares pointers and reads nothing through it.
    uint32_t self = object->handle;
    eventBranchesRun(object, event, true);
    if (objectTableGet(self) == object) evalLinksClear(&object->evalLinks);
}

void EventObject::raiseEventReverse(Atom event) {
    // Most objects have neither "free" branches nor eval links.
    if (evalLinks.count == 0 && !eventBranchesDue(this, true)) return;
    eventObjectFree(this, event);
}

// Links that do not own their expression are left as they are; owned ones drop it and are set up
// again from their own name and program.
void eventObjectRebindEvals(EventObject* object) {
    for (int32_t i = 0; i < object->evalLinks.count; i++) {
        EvalLink& link = object->evalLinks.data[i];
        if (!link.owned) continue;
        evalTreeDrop(link.expression);  // kept until a run of it has ended
        link.expression = nullptr;
        link.owned = 0;
        evalLinkSet(&link, link.name, link.program, object);
    }
}

void eventObjectBranchNames(EventObject* object, SharedArray<Atom>* names) {
    branchTableNames(object->branchTable, names);
}

// ---- member blocks ----

static bool writeNothingReference(ChunkStream* stream, uint32_t) {
    int32_t none = 0;
    return streamWriteInts(stream, &none, 1);
}

// Without the saved-state stream a stored object cannot be found again.
static bool readNullReference(ChunkStream* stream, VariableSet*, uint32_t* handle) {
    int32_t n = 0;
    if (!streamReadInts(stream, &n, 1)) return false;
    *handle = 0;
    // 0 or less means no object; a positive number stands for a stored object, and the load fails.
    // So 0 gives handle 0 and true, while 5 gives false.
    return n <= 0;
}

// The stream routines below send object references through this pair, so a save or load that can
// identify objects may put in its own two functions. They have to match: read takes in exactly
// what write put out.
ObjectStreamRefs objectStreamRefs = {writeNothingReference, readNullReference};

void objectStreamRefsReset() { objectStreamRefs = {writeNothingReference, readNullReference}; }

// Deeper ARRAY values are written as none, so a self-holding array ends.
constexpr int32_t kArrayNestingMax = 32;
// Array bodies are read in batches, so a corrupt count fails at the stream's
// end instead of allocating what it claims.
constexpr int32_t kReadBatch = 4096;

static bool writeByte(ChunkStream* stream, uint8_t byte) { return streamWrite(stream, streamTypeChar, &byte, 1); }
static bool readByte(ChunkStream* stream, uint8_t* byte) { return streamRead(stream, streamTypeChar, byte, 1); }

static bool writeTypedValue(ChunkStream* stream, Value v, int32_t depth);

static bool writeArrayBody(ChunkStream* stream, Value v, int32_t depth) {
    const ArrayCell* a = valueArrayCell(v);
    // An array without a block is written as empty, whatever its count says.
    int32_t n = a->data ? a->count : 0;
    if (!streamWriteInts(stream, &n, 1)) return false;
    switch (v.type) {
    case typeArray:
        for (int32_t i = 0; i < n; i++) {
            Value e = static_cast<Value*>(a->data)[i];
            if (depth >= kArrayNestingMax && e.type == typeArray) e = Value{typeNone, nullptr};
            if (!writeTypedValue(stream, e, depth + 1)) return false;
        }
        return true;
    case typeIntegers: return streamWriteInts(stream, static_cast<int32_t*>(a->data), n);
    case typeFloats: return streamWriteFloats(stream, static_cast<float*>(a->data), n);
    case typeVectors: return streamWriteFloats(stream, static_cast<float*>(a->data), int32_t(int64_t(n) * 4));
    case typeAtoms: return streamWriteAtoms(stream, static_cast<Atom*>(a->data), n);
    case typeReferences:
        for (int32_t i = 0; i < n; i++)
            if (!objectStreamRefs.write(stream, static_cast<uint32_t*>(a->data)[i])) return false;
        return true;
    default: return true;
    }
}

static bool writeTypedValue(ChunkStream* stream, Value v, int32_t depth) {
    uint32_t type = v.payload && valueTypeValid(v.type) ? v.type : typeNone;
    if (!writeByte(stream, uint8_t(type))) return false;
    switch (type) {
    case typeNone:
    // Instances are written as a bare type byte: readBody takes no more from the stream for them
    // and gives back 0 or an empty array.
    case typeInstance:
    case typeInstances: return true;
    case typeInteger: return streamWriteInts(stream, valueIntegerCell(v), 1);
    case typeFloat: return streamWriteFloats(stream, valueFloatCell(v), 1);
    case typeVector: return streamWriteFloats(stream, &valueVectorCell(v)->x, 4);
    case typeAtom: return streamWriteAtoms(stream, valueAtomCell(v), 1);
    case typeReference: return objectStreamRefs.write(stream, handleLive(*valueHandleCell(v)));
    default: return writeArrayBody(stream, v, depth);
    }
}

// The layout is the member count, the positional byte, then for each member its name, type byte
// and body. loadMembers reads the same sequence, so the two change together.
bool ScriptObject::saveMembers(ChunkStream* stream) {
    int32_t n = members.names.count;
    if (!streamWriteInts(stream, &n, 1)) return false;
    if (!writeByte(stream, (stateFlags & objectPositional) ? 1 : 0)) return false;
    for (int32_t i = 0; i < n; i++) {
        if (!streamWriteAtoms(stream, &members.names.data[i], 1)) return false;
        if (!writeTypedValue(stream, members.values.data[i], 0)) return false;
    }
    return true;
}

// Reads count elements of the array type into a fresh array.
template <typename T>
static bool readElements(ChunkStream* stream, uint32_t type, int32_t count, SharedArray<T>* out) {
    // A count of 10000 is read as 4096, 4096 and 1808 elements.
    for (int32_t done = 0; done < count;) {
        int32_t k = count - done < kReadBatch ? count - done : kReadBatch;
        T* slot = arrayGrow(*out, k);
        bool ok = false;
        switch (type) {
        case typeIntegers: ok = streamReadInts(stream, reinterpret_cast<int32_t*>(slot), k); break;
        case typeFloats: ok = streamReadFloats(stream, reinterpret_cast<float*>(slot), k); break;
        case typeVectors: ok = streamReadFloats(stream, reinterpret_cast<float*>(slot), k * 4); break;
        case typeAtoms: ok = streamReadAtoms(stream, reinterpret_cast<Atom*>(slot), k); break;
        default: break;
        }
        if (!ok) return false;
        done += k;
    }
    return true;
}

static bool readCount(ChunkStream* stream, int32_t* count) {
    return streamReadInts(stream, count, 1) && countWithinLimit(*count);
}

template <typename T>
static bool readTypedArray(ChunkStream* stream, Value target) {
    int32_t count = 0;
    if (!readCount(stream, &count)) return false;
    // Read into a local array first, so a failed read leaves the target as it was.
    SharedArray<T> read;
    if (!readElements(stream, target.type, count, &read)) {
        arrayRelease(read);
        return false;
    }
    if (!read.data) arrayInit(read, 0);  // a block of its own even when empty
    // The target takes a share of the block, so releasing the local afterwards gives up only this
    // function's hold.
    arrayShareAssign(*valueTypedCell<T>(target), read);
    arrayRelease(read);
    return true;
}

// References are read one at a time, since each has to pass through the read hook together with
// its owner. As in readTypedArray, the target changes only once all have arrived.
static bool readReferences(ChunkStream* stream, VariableSet* owner, Value target) {
    int32_t count = 0;
    if (!readCount(stream, &count)) return false;
    SharedArray<uint32_t> read;
    for (int32_t i = 0; i < count; i++) {
        uint32_t handle = 0;
        if (!objectStreamRefs.read(stream, owner, &handle)) {
            arrayRelease(read);
            return false;
        }
        *arrayGrow(read, 1) = handle;
    }
    if (!read.data) arrayInit(read, 0);
    arrayShareAssign(*valueTypedCell<uint32_t>(target), read);
    arrayRelease(read);
    return true;
}

static bool readTypedInto(ChunkStream* stream, VariableSet* owner, Value* target, int32_t depth);

static bool readArrayValues(ChunkStream* stream, VariableSet* owner, Value target, int32_t depth) {
    SharedArray<Value>* elements = valueValuesCell(target);
    int32_t count = 0;
    bool ok = readCount(stream, &count) && depth < kArrayNestingMax;
    // Grown element by element: the count is only trusted as far as the
    // stream delivers.
    arrayCellRelease(reinterpret_cast<ArrayCell*>(elements));
    for (int32_t i = 0; ok && i < count; i++) {
        valueArrayAppend(elements, 1);
        Value e = Value{typeNone, nullptr};
        ok = readTypedInto(stream, owner, &e, depth + 1);
        elements->data[i] = e;
    }
    // Here the target was emptied before reading, so a failure leaves it empty rather than half
    // filled, and the old elements are gone.
    if (!ok) arrayCellRelease(reinterpret_cast<ArrayCell*>(elements));
    return ok;
}

static bool readBody(ChunkStream* stream, VariableSet* owner, Value target, int32_t depth) {
    switch (target.type) {
    case typeInteger: return streamReadInts(stream, valueIntegerCell(target), 1);
    case typeFloat: return streamReadFloats(stream, valueFloatCell(target), 1);
    case typeVector: {
        Vector4 v;
        if (!streamReadFloats(stream, &v.x, 4)) return false;
        *valueVectorCell(target) = v;
        return true;
    }
    case typeAtom: return streamReadAtoms(stream, valueAtomCell(target), 1);
    case typeReference: {
        uint32_t handle = 0;
        if (!objectStreamRefs.read(stream, owner, &handle)) return false;
        *valueHandleCell(target) = handle;
        return true;
    }
    // No body was written for instances, so reading one here would take the next value's bytes.
    case typeInstance: *valueHandleCell(target) = 0; return true;
    case typeInstances: arrayCellRelease(valueArrayCell(target)); return true;
    case typeArray: return readArrayValues(stream, owner, target, depth);
    case typeIntegers: return readTypedArray<int32_t>(stream, target);
    case typeFloats: return readTypedArray<float>(stream, target);
    case typeVectors: return readTypedArray<Vector4>(stream, target);
    case typeAtoms: return readTypedArray<Atom>(stream, target);
    case typeReferences: return readReferences(stream, owner, target);
    default: return false;
    }
}

// The stored type byte, then the body into the target: stored none clears
// it, a target of type none gets fresh storage from the owner, another type
// than the target's fails.
static bool readTypedInto(ChunkStream* stream, VariableSet* owner, Value* target, int32_t depth) {
    uint8_t type = 0;
    if (!readByte(stream, &type) || !valueTypeValid(type)) return false;
    if (type == typeNone) {
        valueClear(*target);
        return true;
    }
    // The new cell is handed back through target; loadMembers and readArrayValues hold a copy of
    // the Value and store it themselves.
    if (target->type == typeNone || !target->payload) *target = variableSetAllocValue(owner, type, 0);
    else if (target->type != type) return false;
    return readBody(stream, owner, *target, depth);
}

// Members the stream does not name keep their values when loading by name. A false return leaves
// the entries read so far in place.
bool ScriptObject::loadMembers(ChunkStream* stream) {
    int32_t count = 0;
    uint8_t positional = 0;
    if (!streamReadInts(stream, &count, 1) || !readByte(stream, &positional)) return false;
    if (!countWithinLimit(count)) return false;
    objectSetPositional(this, positional != 0);
    // A positional set takes the count; it grows only as entries arrive.
    if (positional && count < members.values.count) variableSetResize(&members, count);
    for (int32_t i = 0; i < count; i++) {
        Atom name = 0;
        if (!streamReadAtoms(stream, &name, 1)) return false;
        int32_t position = positional ? i : variableSetFind(&members, name);
        // A name not in the set goes to the end: with 2 members it gets position 2, and
        // memberPlaceAt grows the set by one.
        if (position < 0) position = members.values.count;
        memberPlaceAt(this, position, name);
        // A set already at its size limit cannot take a new member.
        if (position >= members.values.count) return false;
        Value target = members.values.data[position];
        if (!readTypedInto(stream, &members, &target, 0)) return false;
        // Script code run by a reference read may have changed the set.
        if (position < members.values.count) members.values.data[position] = target;
    }
    // Reached only after a full load; each failure above returns before it.
    rebindCallbacks();
    return true;
}
