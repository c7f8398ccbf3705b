#pragma once
// The actor state machine: action nodes walk toward requested states by
// transitions that play named template animations on the parts of their
// sprite and call the actor's branches when they start and when their
// animations have stopped. The records live in objects/actor_nodes.h.
#include <cstdint>

#include "script/value.h"

struct Sprite;

// The start and end frames of the named animation in the template of part
// i's texture (0-based part); false without texture, template or name. The
// name is an ATOM, or a REFERENCE, ATOMS or REFERENCES value converted.
bool spritePartFindAnimation(Sprite* sprite, int32_t part, Value name, int32_t* start, int32_t* end);

// The sprite methods that play template animations.
void actorStateInstall();
