#pragma once
// The collision built-ins: "collisionStart" runs a pass and holds the first
// pair in a cursor, "collisionPop" hands out the cursor's two sprites and
// moves it on.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable collisionBuiltinTable;
