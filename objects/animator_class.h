#pragma once
// The script class "animator": the methods of the animators that physics
// bodies and emitters hand out.
#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const MethodTableRows animatorMethodTable;
