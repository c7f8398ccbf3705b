#pragma once
// The actor state machine: action nodes walk toward requested states by
// transitions that play named template animations on the parts of their
// sprite and call the actor's branches when they start and when their
// animations have stopped. The records live in objects/actor_nodes.h; the
// script methods that drive them in objects/actor_class.cpp.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/value.h"

struct ActionNode;
struct ActorObject;
struct Sprite;

// The start and end frames of the named animation in the template of part
// i's texture (0-based part); false without texture, template or name. The
// name is an ATOM, or a REFERENCE, ATOMS or REFERENCES value converted.
bool spritePartFindAnimation(Sprite* sprite, int32_t part, Value name, int32_t* start, int32_t* end);
// Plays the named template animation on part i (0-based), looping or to its
// end; nothing for a part or name the sprite's texture lacks.
void actorPlayPartAnimation(Sprite* sprite, int32_t part, Value name, bool loop);

// A fresh node of the name at the head of the actor's list, replacing the
// node of that name; null when memory runs out.
ActionNode* actorActionInit(ActorObject* actor, Atom name);
// The node watches these parts (numbered from 1) of the sprite's handle.
void actorActionWatch(ActionNode* node, uint32_t sprite, const SharedArray<int32_t>& parts);
// Frees the node of the name; none, no change.
void actorActionDone(ActorObject* actor, Atom name);
// A transition on the newest node; it takes over from's array (from then
// reads empty) and needs at least one entry in each list.
void actorActionTransition(ActorObject* actor, SharedArray<Atom>& from, const SharedArray<Atom>& to,
                           const SharedArray<Atom>& via);
// The branch of the newest transition called at its start, or at its end.
void actorActBranch(ActorObject* actor, Atom branch, bool atEnd);
// A play step of the newest transition: 0-based part, animation name (0: the
// taken entry's via state), loop flag.
void actorActPlay(ActorObject* actor, int32_t part, Atom animation, bool loop);
// A path of the newest node toward the target through the states.
void actorActionPath(ActorObject* actor, Atom target, const SharedArray<Atom>& states);
// Requests the state of the named node (0 cancels the request).
void actorStateChange(ActorObject* actor, Atom node, Atom state);
// The named node is in the state at once, with no request or transition.
void actorStateSet(ActorObject* actor, Atom node, Atom state);
// The named node's state, or the state its running transition leads to; 0
// without the node.
Atom actorStateGet(ActorObject* actor, Atom node, bool next);
