#include "script/instances.h"

#include <clocale>
#include <cstring>

#include "core/limits.h"
#include "core/object_table.h"
#include "data/database.h"
#include "data/hooks.h"
#include "script/calls.h"
#include "script/class_atoms.h"
#include "script/conversions.h"
#include "script/eval_links.h"
#include "script/hooks.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/variable_set.h"

InstanceState instanceState;

namespace {

struct InstanceAtoms {
    Atom purge;
};

const InstanceAtoms& instanceAtoms() { return atomsInterned<InstanceAtoms>("purge"); }

}  // namespace

static constexpr Value valueNone = {typeNone, nullptr};

// True while the object behind the handle is still this one: script code run
// in between (events, static instances made on demand) may have destroyed it.
static bool objectStillLive(uint32_t handle, const ScriptObject* object) {
    return handle && objectTableGet(handle) == object;
}

// ---- creation ----

static ScriptObject* nativeObjectMake(Atom baseType, Atom qualifiedName) {
    if (!classAtoms.ready) classAtomsIntern();
    if (baseType == classAtoms.object) return eventObjectNew();
    return scriptHooks.nativeObjectCreate(baseType, qualifiedName);
}

static void instanceSlotsGrow(ClassEntry* entry, int32_t count) {
    int32_t old = entry->instances.count;
    if (count <= old) return;
    ScriptObject** slots = arrayGrow(entry->instances, count - old);
    // Mostly one slot at a time: a plain store beats a library call.
    if (count - old == 1) slots[0] = nullptr;
    else memset(static_cast<void*>(slots), 0, size_t(count - old) * sizeof(ScriptObject*));
}

static ScriptObject* instanceSlot(const ClassEntry* entry, int32_t index) {
    return index >= 0 && index < entry->instances.count ? entry->instances.data[index] : nullptr;
}

static bool instanceIsDeleted(const ScriptObject* object) { return (object->stateFlags & objectDeleted) != 0; }

static ScriptObject* instanceMakeNew(ClassEntry* entry, int32_t index) {
    ScriptClass* c = entry->scriptClass;
    ScriptObject* object = nativeObjectMake(c->baseType, c->qualifiedName);
    if (!object) {
        instanceState.refusedBase = c->baseType;
        return nullptr;
    }
    if (entry->sharedScalarPool) variableSetInitShared(&object->members, entry->sharedScalarPool, entry->sharedArrayPool);
    else variableSetInitMembers(&object->members);
    instanceSlotsGrow(entry, index + 1);
    object->scriptClass = c;
    object->index = index;
    object->handle = objectTableAdd(object);
    if (!object->handle) {
        // No slot left in the object table: no instance either.
        object->destroy(objectDestroyFree);
        return nullptr;
    }
    entry->instances.data[index] = object;
    return object;
}

ScriptObject* instanceGetOrCreate(ClassEntry* entry, int32_t index, bool init) {
    if (!entry || index < 0 || !countWithinLimit(int64_t(index) + 1)) return nullptr;
    ScriptObject* object = instanceSlot(entry, index);
    if (object) {
        object->stateFlags &= ~uint32_t(objectDeleted);
        if (entry->recycle) return object;
        // Script deletion has emptied it already; a collected one still has
        // its members, which would otherwise stand before the fresh ones.
        if (object->members.values.count > 0) object->resetMembers();
    } else {
        object = instanceMakeNew(entry, index);
        if (!object) return nullptr;
    }
    uint32_t handle = object->handle;
    ScriptClass* c = entry->scriptClass;
    entry->creating++;
    object->declareNativeMembers();
    instanceInitMembers(object, c, init);
    if (init && objectStillLive(handle, object)) {
        instanceCreateClones(c, object);
        if (objectStillLive(handle, object)) object->raiseEvent(instanceState.phaseEvent);
    }
    entry->creating--;
    if (!objectStillLive(handle, object)) return nullptr;
    object->rebindCallbacks();
    return object;
}

ScriptObject* instanceFind(int32_t index, Atom className, bool create, bool init) {
    ClassEntry* entry = classFind(className);
    if (!entry || index < 0) return nullptr;
    if (index == 0 && entry->scriptClass->share) return nullptr;
    ScriptObject* object = instanceSlot(entry, index);
    if (object && !instanceIsDeleted(object)) return object;
    return create ? instanceGetOrCreate(entry, index, init) : nullptr;
}

ScriptObject* instanceCreate(Atom className, bool init) {
    ClassEntry* entry = classFind(className);
    if (!entry) return nullptr;
    return instanceGetOrCreate(entry, classEntryNextIndex(entry), init);
}

int32_t classEntryNextIndex(ClassEntry* entry) {
    while (entry->freeIndices.count > 0) {
        int32_t index = entry->freeIndices.data[--entry->freeIndices.count];
        if (index < 1) continue;
        ScriptObject* object = instanceSlot(entry, index);
        if (!object || instanceIsDeleted(object)) return index;
    }
    return entry->instances.count > 1 ? entry->instances.count : 1;
}

// ---- members from the class ----

// Whether the member at a position still has the cell it was given: script
// code run by a conversion may have reset or resized the members.
static bool memberCellIntact(const ScriptObject* object, uint32_t handle, int32_t position, Value cell) {
    if (!objectStillLive(handle, object) || position >= object->members.values.count) return false;
    Value now = object->members.values.data[position];
    return now.type == cell.type && now.payload == cell.payload;
}

// REFERENCE defaults may make static instances, which runs their "new"
// branches: the handles are worked out first and stored only when the
// member is still there.
static void memberAssignReferences(ScriptObject* object, int32_t position, Value cell, Value def) {
    uint32_t handle = object->handle;
    if (cell.type == typeReference) {
        uint32_t target = valueAsReference(def);
        if (memberCellIntact(object, handle, position, cell)) *valueHandleCell(cell) = target;
        return;
    }
    SharedArray<uint32_t> targets;
    valueToReferences(&targets, def);
    if (memberCellIntact(object, handle, position, cell)) arrayShareAssign(*valueTypedCell<uint32_t>(cell), targets);
    arrayRelease(targets);
}

// Names and values for the class's members after the base ones. A fresh
// set shares the class's names block, which every writer of names in place
// makes its own first, and gets a values block of exactly that size, not yet
// cleared: its first writer sets every entry. The values after the base ones
// of a set that held members are empty. True for a fresh set.
static bool membersLayOut(VariableSet* set, const VariableSet& defaults, int32_t base, int32_t n) {
    if (n <= 0) return false;
    if (base == 0 && !set->names.data && !set->values.data && defaults.names.data) {
        arrayShareInit(set->names, defaults.names);
        arrayInit(set->values, n);
        return true;
    }
    if (variableSetCount(set) < base + n) variableSetResize(set, base + n);
    arrayMakeUnique(set->names);
    memcpy(set->names.data + base, defaults.names.data, size_t(n) * sizeof(Atom));
    variableSetNamesChanged(set);
    return false;
}

// A member whose default is a scalar of its own type takes the default's
// bytes; no script code can run for it.
static bool memberTakesBytes(int32_t flags, Value def) {
    uint32_t type = memberFlagType(flags);
    return !(uint32_t(flags) & memberCloneFlag) && def.type == type && def.payload && valueTypeValid(type) &&
           type != typeNone && type != typeReference && !valueIsArrayType(type);
}

// Step one: a cell of its type for every member, and the bytes of the
// plain defaults. Nothing here runs script code, so the values stay put.
static void memberCellsMake(VariableSet* set, const ScriptClass* c, int32_t base, int32_t n) {
    Value* values = set->values.data + base;
    const Value* defs = c->memberDefaults.values.data;
    const int32_t* flags = c->memberFlags.data;
    for (int32_t i = 0; i < n; i++) {
        uint32_t type = memberFlagType(flags[i]);
        if (type == typeNone || !valueTypeValid(type)) {
            values[i] = valueNone;
            continue;
        }
        Value cell = values[i];
        if (memberTakesBytes(flags[i], defs[i])) {
            int32_t size = valueSizeByType[type];
            if (cell.type != type || !cell.payload) cell = Value{type, arenaAlloc(set->scalarPool, size)};
            // Cells are 4 or 16 bytes: fixed sizes copy without a library call.
            if (size == 4) memcpy(cell.payload, defs[i].payload, 4);
            else memcpy(cell.payload, defs[i].payload, size_t(size));
        } else if (cell.type == type && cell.payload) {
            valueClear(cell);
        } else {
            cell = variableSetAllocValue(set, type, 0);
        }
        values[i] = cell;
    }
}

// A REFERENCE member whose default names no class starts null, whatever
// the creation: the empty name, or a qualified one (found the same in every
// zone) that no class of the table has now.
static bool memberStartsNull(int32_t flags, Value def) {
    if (uint32_t(flags) != typeReference || def.type != typeAtom || !def.payload) return false;
    Atom name = *valueAtomCell(def);
    return name == 0 || (atomHasZone(name) && !classFind(name));
}

static void cellLayoutWorkOut(ScriptClass* c) {
    arrayRelease(c->cellOffsets);
    c->cellLayout = -1;
    c->cellLayoutGeneration = classTable.generation;
    const VariableSet& defaults = c->memberDefaults;
    int32_t n = defaults.names.count;
    if (n <= 0 || defaults.values.count < n || c->memberFlags.count < n) return;
    SharedArray<int32_t> offsets;
    arrayInit(offsets, n);
    int32_t bytes = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t flags = c->memberFlags.data[i];
        Value def = defaults.values.data[i];
        bool bytesOfDefault = memberTakesBytes(flags, def);
        // One fresh chunk holds the stretch, laid out as cell by cell.
        if ((!bytesOfDefault && !memberStartsNull(flags, def)) ||
            bytes + valueSizeByType[memberFlagType(flags)] > (1 << variableSetMemberShift)) {
            arrayRelease(offsets);
            return;
        }
        offsets.data[i] = bytes;
        bytes += valueSizeByType[memberFlagType(flags)];
    }
    c->cellOffsets = offsets;
    c->cellBytes = bytes;
    c->cellLayout = 1;
}

// A fresh set's cells in one stretch, every value set; false, with nothing
// touched, when the class's members need them one by one.
static bool memberCellsMakeAtOnce(VariableSet* set, ScriptClass* c, int32_t n) {
    if (c->cellLayout == 0 || c->cellLayoutGeneration != classTable.generation) cellLayoutWorkOut(c);
    ArenaChunk* chunk = set->scalarPool->current;
    if (c->cellLayout < 0 || chunk->used != 0 || chunk->capacity < c->cellBytes) return false;
    char* cells = static_cast<char*>(arenaAlloc(set->scalarPool, c->cellBytes));
    Value* values = set->values.data;
    const Value* defs = c->memberDefaults.values.data;
    for (int32_t i = 0; i < n; i++) {
        uint32_t type = memberFlagType(c->memberFlags.data[i]);
        void* cell = cells + c->cellOffsets.data[i];
        if (type == typeVector) memcpy(cell, defs[i].payload, 16);
        else if (type == typeReference) memset(cell, 0, 4);
        else memcpy(cell, defs[i].payload, 4);
        values[i] = Value{type, cell};
    }
    return true;
}

void instanceInitMembers(ScriptObject* object, ScriptClass* c, bool init) {
    EventObject* event = eventObjectOf(object);
    if (event) {
        event->branchTable = c->branchTable;
        event->moduleCount = c->branchTable ? c->scripta.count : 0;
    }
    VariableSet* set = &object->members;
    const VariableSet& defaults = c->memberDefaults;
    uint32_t handle = object->handle;
    int32_t base = variableSetCount(set);
    int32_t n = defaults.names.count;
    if (base + int64_t(n) > kMaxScriptElements) return;
    if (membersLayOut(set, defaults, base, n)) {
        if (memberCellsMakeAtOnce(set, c, n)) {
            // A fresh object has no links yet; a class without evals gives none.
            if (event && event->branchTable && event->branchTable->evals.count > 0) eventObjectLinkEvals(event, c);
            return;
        }
        memset(static_cast<void*>(set->values.data), 0, size_t(n) * sizeof(Value));
    }
    memberCellsMake(set, c, base, n);
    // Step two: defaults assigned with conversion, which may make static
    // instances and so run their branches.
    for (int32_t i = 0; i < n; i++) {
        int32_t flags = c->memberFlags.data[i];
        uint32_t type = memberFlagType(flags);
        Value def = defaults.values.data[i];
        if (type == typeNone || !valueTypeValid(type) || (uint32_t(flags) & memberCloneFlag) ||
            memberTakesBytes(flags, def))
            continue;
        int32_t position = base + i;
        if (!objectStillLive(handle, object) || position >= set->values.count) return;
        Value cell = set->values.data[position];
        if (cell.type != type || !cell.payload) continue;
        if (type == typeReference || type == typeReferences) {
            if (init) memberAssignReferences(object, position, cell, def);
            continue;
        }
        valueAssignIn(set, cell, def);
    }
    if (event && event->branchTable && objectStillLive(handle, object)) eventObjectLinkEvals(event, c);
}

// A new instance of the named class for a clone member; 0 for a class that
// does not exist or is being made right now (a clone chain back to itself).
static uint32_t cloneMake(Atom className) {
    ClassEntry* entry = classFind(className);
    if (!entry || entry->creating > 0) return 0;
    return scriptObjectHandle(instanceGetOrCreate(entry, classEntryNextIndex(entry), true));
}

static void cloneFillMany(ScriptObject* object, Atom name, Value def) {
    uint32_t handle = object->handle;
    SharedArray<Atom> classes;
    valueToAtoms(&classes, def);
    Value member = memberFind(object, name);
    SharedArray<uint32_t>* cell = valueTypedCell<uint32_t>(member);
    arrayPrepare(*cell, classes.count);
    for (int32_t k = 0; k < classes.count; k++) cell->data[k] = 0;
    for (int32_t k = 0; k < classes.count; k++) {
        uint32_t made = cloneMake(classes.data[k]);
        // The clone's branches may have changed the member: look again.
        if (!objectStillLive(handle, object)) break;
        member = memberFind(object, name);
        if (member.type != typeReferences) break;
        cell = valueTypedCell<uint32_t>(member);
        if (k >= cell->count) break;
        arrayMakeUnique(*cell);
        cell->data[k] = made;
    }
    arrayRelease(classes);
}

void instanceCreateClones(ScriptClass* c, ScriptObject* object) {
    uint32_t handle = object->handle;
    for (int32_t k = 0; k < c->cloneMembers.count; k++) {
        if (!objectStillLive(handle, object)) return;
        int32_t position = c->cloneMembers.data[k];
        Atom name = c->memberDefaults.names.data[position];
        Value def = c->memberDefaults.values.data[position];
        Value member = memberFind(object, name);
        if (member.type == typeReference) {
            uint32_t made = cloneMake(valueAsAtom(def));
            if (!objectStillLive(handle, object)) return;
            memberSetReference(object, name, made);
        } else if (member.type == typeReferences) {
            cloneFillMany(object, name, def);
        }
    }
}

// ---- deletion and purge ----

bool instanceDelete(ScriptObject* object) {
    if (!object || object->index == 0) return false;
    if (!instanceIsDeleted(object)) {
        // Set first: a "free" branch that deletes this object again, or an
        // owner and clone deleting each other, must find the work done.
        object->stateFlags |= objectDeleted;
        instanceDeleteCore(object);
    }
    return true;
}

void instanceDeleteCore(ScriptObject* object) {
    ClassEntry* entry = object->scriptClass ? object->scriptClass->entry : nullptr;
    if (entry && entry->recycle) {
        *arrayGrow(entry->freeIndices, 1) = object->index;
        return;
    }
    uint32_t handle = object->handle;
    object->raiseEventReverse(0);
    // A "free" branch may have brought the object back, members made anew.
    if (objectStillLive(handle, object) && instanceIsDeleted(object)) object->resetMembers();
}

static int32_t highestOccupied(const ClassEntry* entry) {
    for (int32_t i = entry->instances.count - 1; i >= 0; i--)
        if (entry->instances.data[i]) return i;
    return -1;
}

static void classEntryPurge(ClassEntry* entry) {
    entry->freeIndices.count = 0;
    int32_t highestDestroyed = -1;
    // "purge" and "free" branches may make instances of this class: the
    // array is read again at every step. Only the slots there when the pass
    // began are visited, so branches that keep deleting what they make
    // leave it to the next purge instead of running the pass on for ever.
    int32_t slots = entry->instances.count;
    Atom purge = instanceAtoms().purge;
    for (int32_t i = 0; i < slots && i < entry->instances.count; i++) {
        ScriptObject* object = entry->instances.data[i];
        if (object && instanceIsDeleted(object)) {
            uint32_t handle = object->handle;
            if (entry->recycle || (object->stateFlags & objectMarked))
                object->raiseEventReverse(purge);
            bool stillDue = objectStillLive(handle, object) && instanceSlot(entry, i) == object &&
                            instanceIsDeleted(object);
            if (stillDue) {
                entry->instances.data[i] = nullptr;
                object->destroy(objectDestroyFree);
                highestDestroyed = i;
            }
        }
        busySignalRedraw(25);
    }
    // Deleted objects the walk had passed keep their slots until next time.
    int32_t highest = highestOccupied(entry);
    if (highest < 0) {
        classEntryClearInstances(entry);
        return;
    }
    for (int32_t i = 1; i < highestDestroyed && i <= highest; i++)
        if (!entry->instances.data[i]) *arrayGrow(entry->freeIndices, 1) = i;
    entry->instances.count = highest + 1;
}

void instancePurge() {
    for (int32_t i = 0; i < classCount(); i++) classEntryPurge(classEntryAt(i));
}

void classEntryClearInstances(ClassEntry* entry) {
    for (int32_t i = 0; i < entry->instances.count; i++) {
        ScriptObject* object = entry->instances.data[i];
        if (!object) continue;
        entry->instances.data[i] = nullptr;
        object->destroy(objectDestroyFree);
    }
    entry->instances.count = 0;
    entry->freeIndices.count = 0;
    if (entry->sharedArrayPool) {
        poolReleaseArrays(entry->sharedArrayPool);
        arenaReset(entry->sharedArrayPool);
    }
    if (entry->sharedScalarPool) arenaReset(entry->sharedScalarPool);
}

void instancesClearAll() {
    for (int32_t i = 0; i < classCount(); i++) classEntryClearInstances(classEntryAt(i));
}

void instancesClearAllCLocale() {
    setlocale(LC_ALL, "C");
    instancesClearAll();
}

// ---- walks and selections ----

// Advances a walk position to the next occupied slot.
static ScriptObject* walkNext(int32_t* classIndex, int32_t* slot) {
    while (*classIndex < classCount()) {
        ClassEntry* entry = classEntryAt(*classIndex);
        while (*slot < entry->instances.count) {
            ScriptObject* object = entry->instances.data[(*slot)++];
            if (object) return object;
        }
        ++*classIndex;
        *slot = 0;
    }
    return nullptr;
}

ScriptObject* instanceFirst() {
    instanceState.walkClass = 0;
    instanceState.walkSlot = 0;
    return walkNext(&instanceState.walkClass, &instanceState.walkSlot);
}

ScriptObject* instanceNext() { return walkNext(&instanceState.walkClass, &instanceState.walkSlot); }

template <typename Keep>
static SharedArray<uint32_t> instancesSelect(Keep keep) {
    SharedArray<uint32_t> out;
    int32_t classIndex = 0, slot = 0;
    for (ScriptObject* o = walkNext(&classIndex, &slot); o; o = walkNext(&classIndex, &slot))
        if (keep(o)) *arrayGrow(out, 1) = o->handle;
    return out;
}

static bool instanceLive(const ScriptObject* o) { return !instanceIsDeleted(o); }

SharedArray<uint32_t> instancesOfClass(Atom className) {
    return instancesSelect([className](ScriptObject* o) {
        return instanceLive(o) && (o->scriptClass->name == className || o->scriptClass->qualifiedName == className);
    });
}

SharedArray<uint32_t> instancesLive() {
    return instancesSelect([](ScriptObject* o) { return instanceLive(o); });
}

SharedArray<uint32_t> instancesExceptClasses(const SharedArray<Atom>& classNames) {
    return instancesSelect([&classNames](ScriptObject* o) {
        return instanceLive(o) && arrayFind(classNames, o->scriptClass->name) < 0 &&
               arrayFind(classNames, o->scriptClass->qualifiedName) < 0;
    });
}

SharedArray<uint32_t> instancesOfBaseType(Atom baseType, bool withDeleted) {
    return instancesSelect([baseType, withDeleted](ScriptObject* o) {
        return (withDeleted || instanceLive(o)) && o->scriptClass->baseType == baseType;
    });
}

SharedArray<uint32_t> instancesOfZone(Atom zone, bool withDeleted) {
    return instancesSelect([zone, withDeleted](ScriptObject* o) {
        return (withDeleted || instanceLive(o)) && o->scriptClass->zoneAtom == zone;
    });
}

// ---- zones ----

void zoneSetCurrent(Atom zone) { instanceState.currentZone = zone; }

int32_t zoneIndexOf(Atom zone) {
    int32_t index = databaseIndexOfZone(zone);
    return index < 0 ? 0 : index;
}

// ---- services for the lower script files ----

VariableSet* instanceCellOwner(const void* cell) {
    // Stores into one object's members tend to come in runs.
    ScriptObject* last = scriptObjectGet(instanceState.lastCellOwner);
    if (last && variableSetOwnsCell(&last->members, cell)) return &last->members;
    for (int32_t c = 0; c < classCount(); c++) {
        ClassEntry* entry = classEntryAt(c);
        if (variableSetOwnsCell(&entry->scriptClass->memberDefaults, cell)) return &entry->scriptClass->memberDefaults;
        bool shared = entry->sharedScalarPool &&
                      (arenaOwns(entry->sharedScalarPool, cell) || arenaOwns(entry->sharedArrayPool, cell));
        for (int32_t i = 0; i < entry->instances.count; i++) {
            ScriptObject* o = entry->instances.data[i];
            if (o && (shared || variableSetOwnsCell(&o->members, cell))) {
                instanceState.lastCellOwner = o->handle;
                return &o->members;
            }
        }
    }
    return nullptr;
}

static uint32_t serviceStaticInstance(Atom className) {
    return scriptObjectHandle(instanceAtOrCreate(0, className));
}

static void serviceRequestDelete(uint32_t reference) {
    if (ScriptObject* o = scriptObjectGet(reference)) o->requestDelete();
}

static void serviceAssignMembers(uint32_t destination, uint32_t source) {
    ScriptObject* to = scriptObjectGet(destination);
    ScriptObject* from = scriptObjectGet(source);
    if (to && from) to->assignMembers(from);
}

static void serviceDeclareNativeMembers(uint32_t reference) {
    if (ScriptObject* o = scriptObjectGet(reference)) o->declareNativeMembers();
}

static void serviceMembersRewound(uint32_t reference) {
    if (EventObject* o = eventObjectOf(scriptObjectGet(reference))) eventObjectRebindEvals(o);
}

static void serviceSetPositional(uint32_t reference, bool on) {
    if (ScriptObject* o = scriptObjectGet(reference)) objectSetPositional(o, on);
}

static bool servicePositional(uint32_t reference) {
    const ScriptObject* o = scriptObjectGet(reference);
    return o && (o->stateFlags & objectPositional);
}

static Value serviceMemberDeclareAt(uint32_t reference, int32_t index, uint32_t type) {
    ScriptObject* o = scriptObjectGet(reference);
    return o ? memberDeclareAt(o, index, type) : valueNone;
}

VariableSet* instanceMembersService(uint32_t reference) { return instanceMembers(reference); }

static bool serviceClassInfo(uint32_t reference, ObjectClassInfo* info) {
    ScriptObject* o = scriptObjectGet(reference);
    if (!o || !o->scriptClass) return false;
    info->name = o->scriptClass->name;
    info->qualifiedName = o->scriptClass->qualifiedName;
    info->zone = o->scriptClass->zoneAtom;
    info->baseType = o->scriptClass->baseType;
    info->index = o->index;
    return true;
}

bool instanceCallTargetService(uint32_t object, CallTarget* target) { return instanceCallTarget(object, target); }

static bool serviceNativeMethod(uint32_t object, CallRecord* record) {
    EventObject* o = eventObjectOf(scriptObjectGet(object));
    return o && o->nativeMethod(record);
}

void instancesInstallServices() {
    instanceAtoms();  // interned with the services, before any script runs
    objectServices.classInfo = serviceClassInfo;
    objectServices.staticInstance = serviceStaticInstance;
    objectServices.members = instanceMembersService;
    objectServices.cellOwner = instanceCellOwner;
    objectServices.requestDelete = serviceRequestDelete;
    objectServices.assignMembers = serviceAssignMembers;
    objectServices.declareNativeMembers = serviceDeclareNativeMembers;
    objectServices.setPositional = serviceSetPositional;
    objectServices.positional = servicePositional;
    objectServices.memberDeclareAt = serviceMemberDeclareAt;
    objectServices.membersRewound = serviceMembersRewound;
    objectServices.callTarget = instanceCallTargetService;
    objectServices.evalLinkName = evalLinkNameOf;
    objectServices.evalLinkRun = evalLinkRunOf;
    objectServices.nativeMethod = serviceNativeMethod;
    objectServices.zoneSetCurrent = zoneSetCurrent;
}
