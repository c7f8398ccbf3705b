#pragma once
// Script objects: every instance of a script class is a ScriptObject, a named
// set of typed members that knows its class and its index in that class's
// instance array. EventObject, the native class of base type "object" and
// the base of every other native class, adds the class's branch table, so the
// object answers its modules' "new" and "free" branches, and its eval links.
//
// Objects are managed blocks whose kind word stays 0 (engine objects carry
// kinds of 1 and up). Scripts reach them only through object-table handles:
// destroying an object removes its handle, so every REFERENCE to it then
// reads as null.
#include <cstdint>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/object_services.h"
#include "script/value.h"
#include "script/variable_set.h"

struct BranchTable;
struct CallRecord;
struct ChunkStream;
struct CodeNode;
struct EvalProgram;
struct ScriptClass;

enum ObjectStateFlag : uint32_t {
    objectDeleted = 1,     // deletion requested; the object waits for the purge
    objectMarked = 2,      // collector mark; on a deleted object it asks for "purge"
    objectPositional = 4,  // members declared or resized by position; stored by position
    objectWritten = 8,     // members already in the saved state being written
};

// Class kinds from the Datatype line.
enum ClassKind : int32_t { classKindPlain = 0, classKindImport = 1, classKindConst = 2, classKindNul = 3 };

// One named entry answering calls with an eval's expression, shared with the
// eval or the object's own copy bound to its members.
struct EvalLink {
    Atom name;
    CodeNode* expression;  // the object's own copy; null for a shared link
    int32_t locals;
    uint8_t owned;  // the expression is this object's copy, freed with the link
    Atom zone;
    EvalProgram* program;  // a shared link runs this eval's current expression
};

// Destroy flag: free the block as well.
constexpr uint32_t objectDestroyFree = 1;

struct ScriptObject {
    VariableSet members;
    ScriptClass* scriptClass;  // set when bound to its class
    int32_t index;             // 0 is the class's static instance
    uint32_t stateFlags;       // ObjectStateFlag bits
    uint32_t handle;           // object-table handle; 0 until registered
    bool eventObject;          // the EventObject operations below are present

    ScriptObject();
    virtual ~ScriptObject() = default;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    // Releases the member set and the handle; with objectDestroyFree the
    // block goes too and the object must not be touched again.
    virtual void destroy(uint32_t flags);
    virtual void declareNativeMembers() {}
    // Empties the members (own pools reset hard, borrowed ones left alone)
    // and clears the positional flag.
    virtual void resetMembers();
    virtual void rebindCallbacks() {}
    virtual void raiseEvent(Atom) {}
    virtual void raiseEventReverse(Atom) {}
    virtual int32_t memorySize();
    virtual bool canSaveMembers(bool excludeStatic);
    virtual bool canBeSaved() { return true; }
    virtual bool wantsLoadEvent() { return true; }
    // The member block: the count, the positional byte, then each member's
    // name and typed value. Loading reads by position or by name (names not
    // held yet are appended); a stored type that contradicts a member's
    // fails, and what was read before stays.
    virtual bool loadMembers(ChunkStream* stream);
    virtual bool saveMembers(ChunkStream* stream);
    // Copies the positions both objects hold with the same type.
    virtual void copyMembers(ScriptObject* other);
    // Every member of other, found or appended here by name, assigned with
    // conversion to this object's type.
    virtual void assignMembers(ScriptObject* other);
    virtual bool requestDelete();
};

struct EventObject : ScriptObject {
    BranchTable* branchTable;  // the class's; not owned
    int32_t moduleCount;
    SharedArray<EvalLink> evalLinks;  // owned

    EventObject();

    void destroy(uint32_t flags) override;
    // Owned eval links point at member cells: they go before the members do.
    void resetMembers() override;
    void rebindCallbacks() override { bindCallbacks(0); }
    // Runs every "new" branch of the class, first module to last.
    void raiseEvent(Atom event) override;
    // Runs every "free" branch, last module to first, then frees the eval links.
    void raiseEventReverse(Atom event) override;
    int32_t memorySize() override;
    bool canSaveMembers(bool excludeStatic) override;
    bool canBeSaved() override;
    bool wantsLoadEvent() override;

    // Looks the named callbacks up and keeps them; 0 binds all of them.
    virtual void bindCallbacks(Atom) {}
    // Answers a call by its name and sets the record's result: true; a name
    // it does not know leaves the record untouched: false.
    virtual bool nativeMethod(CallRecord*) { return false; }
    // The class's base type, or else its name, is in the list.
    virtual bool isA(const SharedArray<Atom>& list);
};

// How member blocks store REFERENCE values: the saved-state stream puts its
// stored-reference form here. Until then a reference is written as null and
// a stored object cannot be read back (the read fails).
struct ObjectStreamRefs {
    bool (*write)(ChunkStream* stream, uint32_t handle);
    // owner: the member set the reference is read into.
    bool (*read)(ChunkStream* stream, VariableSet* owner, uint32_t* handle);
};
extern ObjectStreamRefs objectStreamRefs;
// Back to the form without the saved-state stream.
void objectStreamRefsReset();

// A new EventObject, the native object of base type "object".
EventObject* eventObjectNew();
// The object's EventObject part; null for a plain ScriptObject.
inline EventObject* eventObjectOf(ScriptObject* object) {
    return object && object->eventObject ? static_cast<EventObject*>(object) : nullptr;
}
// The live script object behind a REFERENCE handle; null for 0, a destroyed
// object or an engine object.
inline ScriptObject* scriptObjectGet(uint32_t handle) {
    void* object = objectTableGet(handle);
    // Engine objects share the table; their blocks carry a kind word.
    if (!object || memKind(object) != 0) return nullptr;
    return static_cast<ScriptObject*>(object);
}
// The branch table and eval-link count of a live instance with event
// operations; false for anything else. Inline: every call by name asks.
inline bool instanceCallTarget(uint32_t handle, CallTarget* target) {
    EventObject* o = eventObjectOf(scriptObjectGet(handle));
    if (!o) return false;
    target->table = o->branchTable;
    target->evalLinks = o->evalLinks.count;
    return true;
}
// The same as the object services' entry the instances install.
bool instanceCallTargetService(uint32_t handle, CallTarget* target);
// The member set of a live instance, null for anything else; inline for the
// member paths, beside the services' entry that does the same.
inline VariableSet* instanceMembers(uint32_t handle) {
    ScriptObject* o = scriptObjectGet(handle);
    return o ? &o->members : nullptr;
}
VariableSet* instanceMembersService(uint32_t handle);
inline uint32_t scriptObjectHandle(const ScriptObject* object) { return object ? object->handle : 0; }
// The kind of the object's class; plain without a class.
int32_t objectClassKind(const ScriptObject* object);
void objectSetPositional(ScriptObject* object, bool on);

// Eval links: the owned expressions freed and the array emptied.
void evalLinksClear(SharedArray<EvalLink>* links);
// One link per eval of the class's branch table, made anew.
void eventObjectLinkEvals(EventObject* object, ScriptClass* scriptClass);
// The owned copies made again from their evals, bound to the members the
// object holds now: after its pools were rewound under the old ones.
void eventObjectRebindEvals(EventObject* object);
// The branch names seen from the first module of the object's chain; left
// empty without a branch table.
void eventObjectBranchNames(EventObject* object, SharedArray<Atom>* names);

// Members by name. A missing member reads as a Value of type none.
Value memberFind(ScriptObject* object, Atom name);
// The existing member whatever its type; else a new member of the type.
Value memberDeclare(ScriptObject* object, Atom name, uint32_t type);
// The member at a 0-based position made of the type (cleared in place when
// it already has it, fresh storage otherwise), the set growing to hold it;
// type none turns an existing member into none. None for a bad position.
Value memberDeclareAt(ScriptObject* object, int32_t position, uint32_t type);
// The name stored at a position, the set growing to hold it; the Value there.
Value memberPlaceAt(ScriptObject* object, int32_t position, Atom name);

// Typed accessors: only a member of exactly that type is read or written;
// anything else reads as zero and refuses the write.
int32_t memberGetInteger(ScriptObject* object, Atom name);
float memberGetFloat(ScriptObject* object, Atom name);
Vector4 memberGetVector(ScriptObject* object, Atom name);
Atom memberGetAtom(ScriptObject* object, Atom name);
uint32_t memberGetReference(ScriptObject* object, Atom name);  // a live handle or 0
uint32_t memberGetInstance(ScriptObject* object, Atom name);   // a live handle or 0
bool memberSetInteger(ScriptObject* object, Atom name, int32_t value);
bool memberSetFloat(ScriptObject* object, Atom name, float value);
bool memberSetVector(ScriptObject* object, Atom name, Vector4 value);
bool memberSetAtom(ScriptObject* object, Atom name, Atom value);
bool memberSetReference(ScriptObject* object, Atom name, uint32_t handle);
bool memberSetInstance(ScriptObject* object, Atom name, uint32_t handle);
// Copies the payload cell through the copy table when the member has the type.
bool memberSetTyped(ScriptObject* object, Atom name, uint32_t type, const void* payload);
bool memberCopyFrom(ScriptObject* object, Atom name, ScriptObject* other);
// Zeroes in place, type kept.
bool memberZero(ScriptObject* object, Atom name);
void membersZero(ScriptObject* object);

// memorySize plus the bytes of every member value.
int32_t objectMemorySizeDeep(ScriptObject* object);
// The handles of the live objects of a list for which isA holds (or not).
SharedArray<uint32_t> objectsFilterIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list);
SharedArray<uint32_t> objectsFilterNotIsA(const SharedArray<uint32_t>& objects, const SharedArray<Atom>& list);
