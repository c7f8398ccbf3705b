#pragma once
// Instances of script classes, addressed by (class, index): index 0 is the
// class's static instance, made on demand and never deleted; dynamic
// instances start at 1. Deleting an instance only marks it; the purge
// destroys what is marked. The current zone gives plain class names their
// meaning.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"

struct ClassEntry;
struct ScriptClass;
struct ScriptObject;
struct VariableSet;

struct InstanceState {
    Atom phaseEvent;   // "bootup", "import", "reboot" during those phases, else 0
    Atom currentZone;  // the running branch's zone or the database's being built
    int32_t walkClass;  // position of the instance walk
    int32_t walkSlot;
    uint32_t lastCellOwner;  // the object instanceCellOwner found last, tried first
    Atom refusedBase;        // the base type of the last class that could make no object
};

extern InstanceState instanceState;

// Fills the object services of values and the interpreter's object access
// with the real instances; done by class building, callable again.
void instancesInstallServices();

// The instance at an index, created when the slot is empty or holds a
// deleted object; null for a negative index, an index past the script
// limits, or a base type without a native object.
ScriptObject* instanceGetOrCreate(ClassEntry* entry, int32_t index, bool init);
// A live instance of the class at the index; else, with create, one made
// there. Null for an unknown class and for index 0 of a "share" class.
ScriptObject* instanceFind(int32_t index, Atom className, bool create, bool init);
ScriptObject* instanceCreate(Atom className, bool init);
inline ScriptObject* instanceFindNoCreate(int32_t index, Atom className) {
    return instanceFind(index, className, false, false);
}
inline ScriptObject* instanceStaticNoInit(Atom className) { return instanceFind(0, className, true, false); }
inline ScriptObject* instanceAtOrCreate(int32_t index, Atom className) {
    return instanceFind(index, className, true, true);
}
inline ScriptObject* instanceCreateInit(Atom className) { return instanceCreate(className, true); }
// Pops free indices until one is usable; else the instance count, at least 1.
int32_t classEntryNextIndex(ClassEntry* entry);

// Members of a new or re-initialised object from its class, after the
// members it already has.
void instanceInitMembers(ScriptObject* object, ScriptClass* scriptClass, bool init);
void instanceCreateClones(ScriptClass* scriptClass, ScriptObject* object);

// Marks for deletion; false for null and static objects. The "free" work
// runs once, however often this is called.
bool instanceDelete(ScriptObject* object);
void instanceDeleteCore(ScriptObject* object);
// Destroys every instance deleted when it starts, "purge" first where it is
// due; instances its branches make meanwhile wait for the next purge.
void instancePurge();
// Destroys every instance of the class without events.
void classEntryClearInstances(ClassEntry* entry);
void instancesClearAll();
// The same, with the C library's locale set to "C" first.
void instancesClearAllCLocale();

// The walk over every occupied slot of every class, deleted ones included.
ScriptObject* instanceFirst();
ScriptObject* instanceNext();

// Selections: handles in walk order.
SharedArray<uint32_t> instancesOfClass(Atom className);
SharedArray<uint32_t> instancesLive();
SharedArray<uint32_t> instancesExceptClasses(const SharedArray<Atom>& classNames);
SharedArray<uint32_t> instancesOfBaseType(Atom baseType, bool withDeleted);
SharedArray<uint32_t> instancesOfZone(Atom zone, bool withDeleted);

// Zones.
inline Atom zoneCurrent() { return instanceState.currentZone; }
void zoneSetCurrent(Atom zone);
// The index of the first database of the zone; 0 when none.
int32_t zoneIndexOf(Atom zone);

// The member set holding a cell in its pools; null when no object's does.
VariableSet* instanceCellOwner(const void* cell);
