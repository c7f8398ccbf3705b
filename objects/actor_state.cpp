/*
 * Moves an actor's named action nodes from state to state, playing sprite animations on the way.
 * The build functions add at the head of each list and work on the newest entry, so a node must
 * exist before its transitions and paths, and a transition before its branches and play steps. A
 * state change only records a request; a step then chooses a transition, starts its animations and
 * calls its start branch. A later step that finds the watched parts stopped calls the end branch,
 * moves the node on and may choose the next hop at once.
 */
#include "objects/actor_state.h"

#include "core/int_math.h"
#include "core/memory.h"
#include "objects/actor_nodes.h"
#include "objects/factories.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "render/texture.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/script_object.h"
#include "script/temporaries.h"

namespace {

// An index outside the array reads as zero, which the callers treat as no state, no name or part
// 0.
template <typename T>
T elementAt(const SharedArray<T>& a, int32_t i) {
    return i >= 0 && i < a.count ? a.data[i] : T{};
}

ActionNode* nodeFind(ActorObject* actor, Atom name) {
    for (ActionNode* n = actor->actionNodes; n; n = n->next)
        if (n->name == name) return n;
    return nullptr;
}

ActionTransition* newestTransition(ActorObject* actor) {
    return actor->actionNodes ? actor->actionNodes->transitions : nullptr;
}

// The destination counts only while a transition runs; a destination of 0 falls back to the
// current state.
Atom stateNext(const ActionNode* n) {
    if (n->activeTransition)
        if (Atom to = elementAt(n->activeTransition->toStates, n->takenIndex)) return to;
    return n->currentState;
}

// ---- the step ----

// A watched part the sprite lacks counts as stopped, as does a node
// without a (live) sprite.
bool animationsStopped(const ActionNode* n) {
    Sprite* s = spriteFromHandle(n->sprite);
    if (!s) return true;
    // A node that watches no parts counts as stopped at once, so its transition ends on the next
    // step.
    for (int32_t i = 0; i < n->parts.count; i++) {
        const SpritePart* p = spritePart(s, n->parts.data[i]);
        if (p && p->direction != 0) return false;
    }
    return true;
}

// The first transition (newest first) leading from one state to another,
// at its lowest such entry.
ActionTransition* transitionSearch(const ActionNode* n, Atom from, Atom to, int32_t* index) {
    for (ActionTransition* t = n->transitions; t; t = t->next) {
        // With from [A, A] and to [B, C], a search for A to C answers index 1, which later also
        // picks the via state.
        for (int32_t i = 0; i < t->fromStates.count; i++) {
            if (t->fromStates.data[i] == from && elementAt(t->toStates, i) == to) {
                *index = i;
                return t;
            }
        }
    }
    return nullptr;
}

// A direct transition wins; otherwise the chosen path is tried in its listed order. With path [D,
// B, C] and transitions A to B, B to C and C to D, a node in A takes B, in B skips B and takes C,
// and in C finds D directly.
ActionTransition* transitionChoose(const ActionNode* n, Atom next, int32_t* index) {
    if (ActionTransition* t = transitionSearch(n, n->currentState, n->requestedState, index)) return t;
    const ActionPath* path = n->chosenPath;
    if (!path || path->states.count < 2) return nullptr;
    for (int32_t k = 1; k < path->states.count; k++) {
        Atom state = path->states.data[k];
        // A running transition already leads to next, so choosing it again would only restart that
        // hop.
        if (state == next || state == n->currentState) continue;
        if (ActionTransition* t = transitionSearch(n, n->currentState, state, index)) return t;
    }
    return nullptr;
}

void transitionPlay(const ActionNode* n, const ActionTransition* t, int32_t index) {
    Sprite* s = spriteFromHandle(n->sprite);
    if (!s) return;
    for (int32_t k = 0; k < t->playLoops.count; k++) {
        int32_t partIndex = elementAt(t->playParts, k);
        Atom name = elementAt(t->playAnimations, k);
        // The index is passed in because takenIndex still holds the previous choice until this
        // function returns.
        if (!name) name = elementAt(t->viaStates, index);
        int32_t start = 0, end = 0;
        SpritePart* p = spritePart(s, partIndex);
        // A step whose part or animation is not found is skipped; the remaining steps still play.
        if (!p || !spritePartFindAnimation(s, partIndex, tempAtom(name), &start, &end)) continue;
        p->frame = start;
        p->framePosition = float(start);
        p->startFrame = start;
        p->endFrame = end;
        // Frames 5 to 2 play backward with -1. A single-frame animation gets 0, which
        // animationsStopped reads as already stopped.
        p->direction = end > start ? 1 : end < start ? -1 : 0;
        p->loop = uint8_t(t->playLoops.data[k] != 0);
    }
}

// A callback may have removed the node or destroyed the actor.
bool stepGone(const ActionNode* n, const ActorObject* actor, uint32_t handle) {
    return n->retired || scriptObjectGet(handle) != actor;
}

void stepRun(ActionNode* n, ActorObject* actor) {
    // Kept before any callback runs, because the actor may be destroyed by one and must not be
    // read afterwards.
    uint32_t handle = actor->handle;
    bool request = n->requestedState != 0;
    bool changeNow = false;
    if (animationsStopped(n) && n->activeTransition) {
        objectCallBranchNoArgs(n->activeTransition->branchEnd, handle);
        if (stepGone(n, actor, handle)) return;
        // Tested again because the end branch may have set the state directly, which drops the
        // transition and must not be overwritten here.
        if (n->activeTransition) {
            Atom to = elementAt(n->activeTransition->toStates, n->takenIndex);
            if (to != n->currentState) {
                n->currentState = to;
                // Arriving at an intermediate state, say B on the way to D, asks for the next hop
                // in this same step, without a new request.
                if (request && to != n->requestedState) changeNow = true;
            }
            n->activeTransition = nullptr;
        }
    }
    ActionTransition* running = n->activeTransition;
    Atom next = running ? elementAt(running->toStates, n->takenIndex) : 0;
    // Nothing is chosen without a request, when the running transition already ends in the
    // requested state, or when neither a new request nor an arrival calls for a choice. Otherwise
    // a new request may replace a transition that is still running.
    bool settled = !request || (running && next == n->requestedState) || !(changeNow || n->pending);
    int32_t index = 0;
    ActionTransition* found = settled ? nullptr : transitionChoose(n, next, &index);
    if (found) {
        n->activeTransition = found;
        transitionPlay(n, found, index);
        n->takenIndex = index;
        // The transition and its index are in place before the start branch runs, so a callback
        // asking for the next state gets the destination, while the current state is still the old
        // one.
        objectCallBranchNoArgs(found->branch, handle);
        if (stepGone(n, actor, handle)) return;
        // The via state is the node's state during the transition. It is skipped if the callback
        // dropped the transition by setting a state itself.
        if (n->activeTransition)
            if (Atom via = elementAt(n->activeTransition->viaStates, n->takenIndex)) n->currentState = via;
    }
    // The flag is used up even when no transition was found; after that, only an arrival in a new
    // state or another request leads to a choice.
    n->pending = 0;
}

}  // namespace

bool spritePartFindAnimation(Sprite* sprite, int32_t part, Value name, int32_t* start, int32_t* end) {
    SpritePart* p = spritePart(sprite, part);
    if (!p || !textureFromHandle(p->texture)) return false;
    const TextureTemplate* t = textureTemplateOf(p->texture);
    if (!t) return false;
    Atom atom = 0;
    if (name.type == typeAtom && name.payload) atom = *static_cast<const Atom*>(name.payload);
    else if (name.type == typeReference || name.type == typeAtoms || name.type == typeReferences)
        atom = valueToAtom(name);
    else
        return false;
    for (int32_t i = 0; i < t->aniName.count; i++) {
        if (t->aniName.data[i] != atom) continue;
        // Only the first entry of the name counts: if its start or stop frame is missing, the
        // search fails without trying a later entry.
        if (i >= t->aniStart.count || i >= t->aniStop.count) return false;
        *start = t->aniStart.data[i];
        *end = t->aniStop.data[i];
        return true;
    }
    return false;
}

// The step holds the node lists' freeing back, so a callback that removes
// this node (or the actor) leaves it readable until the step has returned.
void actorStepAction(ActionNode* node, ActorObject* actor) {
    if (!node || !actor || node->retired) return;
    // Inside the game update this only nests one level deeper; called on its own, the matching end
    // frees whatever the callbacks retired.
    actionStepsBegin();
    stepRun(node, actor);
    actionStepsEnd();
}

void actorPlayPartAnimation(Sprite* sprite, int32_t part, Value name, bool loop) {
    SpritePart* p = spritePart(sprite, part);
    int32_t start = 0, end = 0;
    if (!p || !spritePartFindAnimation(sprite, part, name, &start, &end)) return;
    p->frame = start;
    if (loop) spritePartPlayLoop(p, start, end);
    else spritePartPlay(p, end);
}

// ---- building the nodes ----

void actorActionDone(ActorObject* actor, Atom name) {
    for (ActionNode** link = &actor->actionNodes; *link; link = &(*link)->next) {
        ActionNode* n = *link;
        if (n->name != name) continue;
        *link = n->next;
        // actionNodesRelease takes a whole list, so without this cut the nodes after this one
        // would be released too.
        n->next = nullptr;
        actionNodesRelease(n);
        return;
    }
}

ActionNode* actorActionInit(ActorObject* actor, Atom name) {
    // The old node goes first, so when the allocation fails the actor is left with no node of this
    // name.
    actorActionDone(actor, name);
    auto* n = static_cast<ActionNode*>(memAlloc(int32_t(sizeof(ActionNode)), memFlagZeroFill, 4));
    if (!n) return nullptr;
    n->name = name;
    n->next = actor->actionNodes;
    actor->actionNodes = n;
    return n;
}

void actorActionWatch(ActionNode* node, uint32_t sprite, const SharedArray<int32_t>& parts) {
    node->sprite = sprite;
    // An empty list changes only the sprite; parts watched before stay watched.
    if (parts.count <= 0) return;
    arrayPrepare(node->parts, parts.count);
    // Part numbers count from 1; INT_MIN wraps to an index no sprite has.
    for (int32_t i = 0; i < parts.count; i++) node->parts.data[i] = intSub(parts.data[i], 1);
}

// to[i] and via[i] repeat their arguments over the from list.
void actorActionTransition(ActorObject* actor, SharedArray<Atom>& from, const SharedArray<Atom>& to,
                           const SharedArray<Atom>& via) {
    ActionNode* node = actor->actionNodes;
    auto* t = node && from.count > 0 && to.count > 0 && via.count > 0
                  ? static_cast<ActionTransition*>(memAlloc(int32_t(sizeof(ActionTransition)), memFlagZeroFill, 4))
                  : nullptr;
    if (!t) return;
    // The array changes owner here, so from is emptied to keep it from being released twice. On
    // the early return above, the caller still owns it.
    t->fromStates = from;
    from = SharedArray<Atom>{};
    arrayPrepare(t->toStates, t->fromStates.count);
    arrayPrepare(t->viaStates, t->fromStates.count);
    for (int32_t i = 0; i < t->fromStates.count; i++) {
        // From [A, B, C] with to [X, Y] gives X, Y, X; a single entry serves every from state.
        t->toStates.data[i] = to.data[i % to.count];
        t->viaStates.data[i] = via.data[i % via.count];
    }
    t->next = node->transitions;
    node->transitions = t;
}

void actorActBranch(ActorObject* actor, Atom branch, bool atEnd) {
    if (ActionTransition* t = newestTransition(actor))
        (atEnd ? t->branchEnd : t->branch) = objectFindBranch(actor->handle, branch);
}

void actorActPlay(ActorObject* actor, int32_t part, Atom animation, bool loop) {
    // After a new node is begun this is null until its first transition is added, so play steps
    // before that are dropped.
    ActionTransition* t = newestTransition(actor);
    if (!t) return;
    *arrayGrow(t->playParts, 1) = part;
    *arrayGrow(t->playAnimations, 1) = animation;
    *arrayGrow(t->playLoops, 1) = loop ? 1 : 0;
}

void actorActionPath(ActorObject* actor, Atom target, const SharedArray<Atom>& states) {
    ActionNode* node = actor->actionNodes;
    if (!node) return;
    auto* p = static_cast<ActionPath*>(memAlloc(int32_t(sizeof(ActionPath)), memFlagZeroFill, 4));
    if (!p) return;
    arrayPrepare(p->states, states.count + 1);
    // Slot 0 holds the target that actorStateChange matches; the states to walk through start at
    // slot 1, where transitionChoose begins.
    p->states.data[0] = target;
    for (int32_t i = 0; i < states.count; i++) p->states.data[i + 1] = states.data[i];
    p->next = node->paths;
    node->paths = p;
}

void actorStateChange(ActorObject* actor, Atom node, Atom state) {
    ActionNode* n = nodeFind(actor, node);
    // Repeating the current request does nothing, so it neither restarts the walk nor looks for a
    // path again.
    if (!n || state == n->requestedState) return;
    n->requestedState = state;
    n->chosenPath = nullptr;
    // Cancelling leaves a running transition to finish, but no further hop follows it.
    if (!state) return;
    n->pending = 1;
    // Paths are newest first, so the latest one added for a target wins. Without a match only
    // direct transitions can be taken.
    for (ActionPath* p = n->paths; p; p = p->next) {
        if (elementAt(p->states, 0) == state) {
            n->chosenPath = p;
            break;
        }
    }
}

void actorStateSet(ActorObject* actor, Atom node, Atom state) {
    ActionNode* n = nodeFind(actor, node);
    if (!n) return;
    // A running transition is dropped without its end branch being called, and the sprite's parts
    // keep playing as they were.
    n->requestedState = 0;
    n->currentState = state;
    n->activeTransition = nullptr;
    n->chosenPath = nullptr;
}

Atom actorStateGet(ActorObject* actor, Atom node, bool next) {
    ActionNode* n = nodeFind(actor, node);
    return !n ? 0 : next ? stateNext(n) : n->currentState;
}
