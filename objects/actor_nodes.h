#pragma once
// The action nodes an actor owns: one small state machine per name over the
// parts of one sprite. This file holds the records and their freeing; the
// stepping is in objects/actor_state.cpp, the actor methods that build them
// in objects/actor_class.cpp.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/calls.h"

struct ActorObject;
struct CallRecord;

struct ActionTransition {
    SharedArray<Atom> fromStates;  // shares the script's array
    SharedArray<Atom> toStates;    // one entry per from state
    SharedArray<Atom> viaStates;   // one entry per from state
    SharedArray<int32_t> playParts;  // play steps: 0-based part index,
    SharedArray<Atom> playAnimations;  // animation name (0: the taken entry's via state),
    SharedArray<int32_t> playLoops;  // loop flag; its length is the number of steps
    BranchRef branch;     // called when the transition starts
    BranchRef branchEnd;  // called when its animations have stopped
    ActionTransition* next;
};

struct ActionPath {
    SharedArray<Atom> states;  // [target, state 1, state 2, ...]
    ActionPath* next;
};

struct ActionNode {
    Atom name;
    uint32_t sprite;  // handle of the animated sprite, not owned; 0 for none
    SharedArray<int32_t> parts;  // 0-based part indices watched for the end
    Atom currentState;
    Atom requestedState;
    int32_t takenIndex;
    uint8_t pending;
    uint8_t retired;  // unlinked while a step ran; freed after the actors' steps
    uint8_t waiting;  // its step of the actor's walk in progress is still to come
    ActionTransition* transitions;  // newest first
    ActionTransition* activeTransition;
    ActionPath* paths;  // newest first
    ActionPath* chosenPath;
    ActionNode* next;
};

// Frees a list of nodes with their transitions and paths (one node: unlink
// it and clear its next first). While the game update steps actors the list
// is only marked retired and freed once the steps are over, so a callback
// that empties its actor cannot pull a node out from under the step.
void actionNodesRelease(ActionNode* head);
// Called by the game update around the actors' steps.
void actionStepsBegin();
void actionStepsEnd();

// One step of a node toward its requested state.
void actorStepAction(ActionNode* node, ActorObject* actor);
// The actor's native methods by the called name.
bool actorNativeMethod(ActorObject* actor, CallRecord* record);
