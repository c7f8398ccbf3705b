#pragma once
// The script classes "matrix", "menu" and "prop" and the constructors
// "new:matrix" and "new:prop"; the engine's own "new:menu" makes no menu.
#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable matrixBuiltinTable;
extern const MethodTableRows matrixMethodTable;
extern const MethodTableRows menuMethodTable;
extern const MethodTableRows propMethodTable;
