#pragma once
// What the game objects need from the shell above them: the command sets'
// events and axes, the mouse position. The shell fills the table at install
// time; until then players see no command set and the mouse stays at 0, 0.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"

struct ObjectsHooks {
    // Hands over the events the command set recorded since the last take,
    // as pairs (command index into its names, new state 1 or 0) in the order
    // they happened; the set starts an empty list. Empty for an index that
    // is no command set. The caller releases the array.
    SharedArray<int32_t> (*takeCommandEvents)(int32_t set);
    // The command names of the set, shared with the caller; empty for an
    // index that is no command set.
    SharedArray<Atom> (*commandSetNames)(int32_t set);
    // The axis vector of the set; (0, 0, 0, 0) for an index that is no set.
    Vector4 (*commandSetAxis)(int32_t set);
    // The mouse position in game pixels.
    void (*mousePosition)(int32_t* x, int32_t* y);
    // Moves the mouse to a point in game pixels, the system pointer with it.
    void (*setMousePosition)(int32_t x, int32_t y);
};

extern ObjectsHooks objectsHooks;

// Puts back the defaults that do nothing.
void objectsHooksReset();
