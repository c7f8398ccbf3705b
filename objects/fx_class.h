#pragma once
// The script class "fx" and the sprite's emitter methods over the particle
// effects of objects/fx.h.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable fxBuiltinTable;
extern const MethodTableRows fxMethodTable;
extern const MethodTableRows spriteFxMethodTable;
