#pragma once
// What the game objects need from the shell above them: the command sets'
// events and axes, the mouse position. The shell fills the table at install
// time; until then players see no command set and the mouse stays at 0, 0.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"

// One change of a command's state, in the order it happened.
struct CommandEvent {
    int32_t command;  // index into the set's command names
    int32_t state;    // 1 pressed, 0 released
};

struct ObjectsHooks {
    // Hands over the events the command set recorded since the last take
    // (the set starts an empty list) and a share of its command names; the
    // caller releases both. False, both left empty, when set is not the
    // index of a command set.
    bool (*takeCommandEvents)(int32_t set, SharedArray<CommandEvent>* events, SharedArray<Atom>* names);
    // The axis vector of the command set; false when there is no such set.
    bool (*commandSetAxis)(int32_t set, Vector4* axis);
    // The mouse position in game pixels.
    void (*mousePosition)(int32_t* x, int32_t* y);
    // Moves the mouse to a point in game pixels, the system pointer with it.
    void (*setMousePosition)(int32_t x, int32_t y);
    // The frame time in seconds that layers scale into their time step.
    float (*frameSeconds)();
    // ScreenX and ScreenY of the start-up settings: a new layer's viewport
    // and clipper.
    void (*screenSize)(int32_t* width, int32_t* height);
};

extern ObjectsHooks objectsHooks;

// Puts back the defaults that do nothing.
void objectsHooksReset();
