#pragma once
// The script side of the actor state machine: the actors' native methods
// (declared with the records in objects/actor_nodes.h) and the sprite
// methods that play template animations.
#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const MethodTableRows spriteActorMethodTable;
