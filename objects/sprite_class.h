#pragma once
// The script class "sprite" (kind 12) and the texture method
// "splitToSprites", which fills two sprites with a texture's tiles.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable spriteBuiltinTable;
extern const MethodTableRows spriteMethodTable;
extern const MethodTableRows textureSpriteMethodTable;
