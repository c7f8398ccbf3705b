#pragma once
// The script class "physics" and the sprite's body methods over the bodies
// of objects/physics.h.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable physicsBuiltinTable;
extern const MethodTableRows physicsMethodTable;
extern const MethodTableRows spritePhysicsMethodTable;
