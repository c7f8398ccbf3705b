#pragma once
// What values need from script objects and classes, which are built on top
// of them. The object layer fills objectServices in at start-up; until then
// every service answers none.
#include <cstdint>

#include "core/atoms.h"
#include "script/value.h"

struct VariableSet;

struct ObjectServices {
    // The class name (not the qualified name) of the live script instance
    // behind a REFERENCE handle; 0 when there is none.
    Atom (*className)(uint32_t reference);
    // The static instance (index 0) of the class an atom names, reused when
    // live, else created with initialising; 0 for no class or a share class.
    uint32_t (*staticInstance)(Atom className);
    // The member set whose pools hold a cell, so that arrays stored into it
    // get cells of the same lifetime; null when the cell is not a member's.
    VariableSet* (*cellOwner)(const void* cell);

    // The rest serve the array built-ins; each takes a live instance handle.
    // Asks for deletion: a static instance refuses, any other is marked
    // deleted and goes with the next purge.
    void (*requestDelete)(uint32_t reference);
    // Every member of source is assigned to destination's member of that name.
    void (*assignMembers)(uint32_t destination, uint32_t source);
    // The instance's member set; null when there is none.
    VariableSet* (*memberSet)(uint32_t reference);
    // Appends the instance's native members to its member set.
    void (*declareNativeMembers)(uint32_t reference);
    void (*setPositional)(uint32_t reference, bool on);
    // Member index (0-based) made of the type, the set growing to hold it: a
    // member of that type is cleared in place, another gets fresh storage;
    // type 0 makes it none. The member's Value.
    Value (*memberDeclareAt)(uint32_t reference, int32_t index, uint32_t type);
    // The instance's pools were rewound under its members: what was bound to
    // their old cells is bound again to the members it holds now.
    void (*membersRewound)(uint32_t reference);
};

extern ObjectServices objectServices;

// Puts every service back to its default.
void objectServicesReset();
