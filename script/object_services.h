#pragma once
// What values need from script objects and classes, which are built on top
// of them. The object layer fills objectServices in at start-up; until then
// every service answers none.
#include <cstdint>

#include "core/atoms.h"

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
};

extern ObjectServices objectServices;

// Puts every service back to its default.
void objectServicesReset();
