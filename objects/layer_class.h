#pragma once
// The script class "layer" (kind 13): geometry, time, drawing, the physics
// step, collision links and the coordinate and clipping helpers.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable layerBuiltinTable;
extern const MethodTableRows layerMethodTable;
