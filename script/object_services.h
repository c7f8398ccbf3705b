#pragma once
// What the lower script files (values, conversions, operators, the
// interpreter, calls, the array built-ins) need from script objects and
// classes, which are built on top of them. The object layer fills
// objectServices in at start-up; until then every service answers none: no
// handle has a class, members, branches, eval links or native methods.
#include <cstdint>

#include "core/atoms.h"
#include "script/value.h"

struct BranchTable;
struct CallRecord;
struct VariableSet;

// Class facts of a live script instance, for the queries.
struct ObjectClassInfo {
    Atom name;           // the class's plain name
    Atom qualifiedName;  // zone, ":" and name
    Atom zone;
    Atom baseType;
    int32_t index;       // position in the class's instance array
};

// What a call by name needs of its target, found with one lookup.
struct CallTarget {
    BranchTable* table;  // null without one
    int32_t evalLinks;   // the object's eval links
};

struct ObjectServices {
    // Classes and members; each takes a REFERENCE handle.
    // Fills info for a live instance; false when there is none.
    bool (*classInfo)(uint32_t reference, ObjectClassInfo* info);
    // The static instance (index 0) of the class an atom names, reused when
    // live, else created with initialising; 0 for no class or a share class.
    uint32_t (*staticInstance)(Atom className);
    // The member set of the live instance; null when there is none.
    VariableSet* (*members)(uint32_t reference);
    // The member set whose pools hold a cell, so that arrays stored into it
    // get cells of the same lifetime; null when the cell is not a member's.
    VariableSet* (*cellOwner)(const void* cell);

    // For the array built-ins; each takes a live instance handle.
    // Asks for deletion: a static instance refuses, any other is marked
    // deleted and goes with the next purge.
    void (*requestDelete)(uint32_t reference);
    // Every member of source is assigned to destination's member of that name.
    void (*assignMembers)(uint32_t destination, uint32_t source);
    // Appends the instance's native members to its member set.
    void (*declareNativeMembers)(uint32_t reference);
    void (*setPositional)(uint32_t reference, bool on);
    // Whether the members were declared or named by position at run time
    // (p:name, p:declare): the object may hold names no code declares.
    bool (*positional)(uint32_t reference);
    // Member index (0-based) made of the type, the set growing to hold it: a
    // member of that type is cleared in place, another gets fresh storage;
    // type 0 makes it none. The member's Value.
    Value (*memberDeclareAt)(uint32_t reference, int32_t index, uint32_t type);
    // The instance's pools were rewound under its members: what was bound to
    // their old cells is bound again to the members it holds now.
    void (*membersRewound)(uint32_t reference);

    // For calls by name on an object.
    // Fills target for a live object that answers calls by name; false
    // (target left alone) for any other handle.
    bool (*callTarget)(uint32_t object, CallTarget* target);
    Atom (*evalLinkName)(uint32_t object, int32_t index);
    // Runs link index for the filled record; the result is the record's.
    void (*evalLinkRun)(uint32_t object, int32_t index, CallRecord* record);
    // Answers the record's name (true) or leaves the record untouched (false).
    bool (*nativeMethod)(uint32_t object, CallRecord* record);
    void (*zoneSetCurrent)(Atom zone);
};

extern ObjectServices objectServices;

// Puts every service back to its default.
void objectServicesReset();
