#pragma once
// The script class "animation" and its constructor "new:animation"; the
// kind's destruction frees the table.
#include "script/hooks.h"

struct EngineKindOps;

// The rows this file adds to the game objects' export record.
extern const BuiltinTable animationBuiltinTable;
extern const MethodTableRows animationMethodTable;
extern const EngineKindOps animationKindOps;
