#include "objects/actor_state.h"

#include <cstring>

#include "core/int_math.h"
#include "core/memory.h"
#include "objects/actor_nodes.h"
#include "objects/engine_classes.h"
#include "objects/factories.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/conversions.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/script_object.h"
#include "script/temporaries.h"

namespace {

struct ActorAtoms {
    Atom actionInit, actionDone, actionTransition, actBranch, actBranchEnd, actPlay, actPlayLoop;
    Atom actionPath, stateChange, stateSet, stateGet, stateGetNext;
};

const ActorAtoms& actorAtoms() {
    static const ActorAtoms atoms = {
        atomIntern("actionInit"), atomIntern("actionDone"),  atomIntern("actionTransition"),
        atomIntern("actBranch"),  atomIntern("actBranchEnd"), atomIntern("actPlay"),
        atomIntern("actPlayLoop"), atomIntern("actionPath"),  atomIntern("stateChange"),
        atomIntern("stateSet"),   atomIntern("stateGet"),    atomIntern("stateGetNext"),
    };
    return atoms;
}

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

// ---- the methods ----

void actionDone(ActorObject* actor, Atom name) {
    for (ActionNode** link = &actor->actionNodes; *link; link = &(*link)->next) {
        ActionNode* n = *link;
        if (n->name != name) continue;
        *link = n->next;
        n->next = nullptr;
        actionNodesRelease(n);
        return;
    }
}

void actionInit(ActorObject* actor, CallRecord* r) {
    Atom name = callArgAtom(0, r);
    actionDone(actor, name);
    auto* n = static_cast<ActionNode*>(memAlloc(int32_t(sizeof(ActionNode)), memFlagZeroFill, 4));
    if (!n) return;
    n->name = name;
    // Anything but a live sprite is no sprite.
    if (auto* s = static_cast<Sprite*>(callArgInstanceOfKind(1, r, kindSprite))) n->sprite = s->handle;
    SharedArray<int32_t> parts = callArgIntegers(2, r);
    if (parts.count > 0) {
        arrayPrepare(n->parts, parts.count);
        // Part numbers count from 1; INT_MIN wraps to an index no sprite has.
        for (int32_t i = 0; i < parts.count; i++) n->parts.data[i] = intSub(parts.data[i], 1);
    }
    arrayRelease(parts);
    n->next = actor->actionNodes;
    actor->actionNodes = n;
}

// to[i] and via[i] repeat their arguments over the from list.
void actionTransition(ActorObject* actor, CallRecord* r) {
    ActionNode* node = actor->actionNodes;
    SharedArray<Atom> from = callArgAtoms(0, r);
    SharedArray<Atom> to = callArgAtoms(1, r);
    SharedArray<Atom> via = callArgAtoms(2, r);
    auto* t = node && from.count > 0 && to.count > 0 && via.count > 0
                  ? static_cast<ActionTransition*>(memAlloc(int32_t(sizeof(ActionTransition)), memFlagZeroFill, 4))
                  : nullptr;
    if (t) {
        t->fromStates = from;
        from = SharedArray<Atom>{};
        arrayPrepare(t->toStates, t->fromStates.count);
        arrayPrepare(t->viaStates, t->fromStates.count);
        for (int32_t i = 0; i < t->fromStates.count; i++) {
            t->toStates.data[i] = to.data[i % to.count];
            t->viaStates.data[i] = via.data[i % via.count];
        }
        t->next = node->transitions;
        node->transitions = t;
    }
    arrayRelease(from);
    arrayRelease(to);
    arrayRelease(via);
}

void actPlay(ActorObject* actor, CallRecord* r, int32_t loop) {
    ActionTransition* t = newestTransition(actor);
    if (!t) return;
    *arrayGrow(t->playParts, 1) = callArgIndex(0, r);
    *arrayGrow(t->playAnimations, 1) = callArgAtom(1, r);
    *arrayGrow(t->playLoops, 1) = loop;
}

void actionPath(ActorObject* actor, CallRecord* r) {
    ActionNode* node = actor->actionNodes;
    if (!node) return;
    auto* p = static_cast<ActionPath*>(memAlloc(int32_t(sizeof(ActionPath)), memFlagZeroFill, 4));
    if (!p) return;
    SharedArray<Atom> states = callArgAtoms(1, r);
    arrayPrepare(p->states, states.count + 1);
    p->states.data[0] = callArgAtom(0, r);
    for (int32_t i = 0; i < states.count; i++) p->states.data[i + 1] = states.data[i];
    arrayRelease(states);
    p->next = node->paths;
    node->paths = p;
}

void stateChange(ActorObject* actor, CallRecord* r) {
    ActionNode* n = nodeFind(actor, callArgAtom(0, r));
    Atom state = callArgAtom(1, r);
    if (!n || state == n->requestedState) return;
    n->requestedState = state;
    n->chosenPath = nullptr;
    if (!state) return;
    n->pending = 1;
    for (ActionPath* p = n->paths; p; p = p->next) {
        if (elementAt(p->states, 0) == state) {
            n->chosenPath = p;
            break;
        }
    }
}

void stateSet(ActorObject* actor, CallRecord* r) {
    ActionNode* n = nodeFind(actor, callArgAtom(0, r));
    if (!n) return;
    n->requestedState = 0;
    n->currentState = callArgAtom(1, r);
    n->activeTransition = nullptr;
    n->chosenPath = nullptr;
}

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
        for (int32_t i = 0; i < t->fromStates.count; i++) {
            if (t->fromStates.data[i] == from && elementAt(t->toStates, i) == to) {
                *index = i;
                return t;
            }
        }
    }
    return nullptr;
}

ActionTransition* transitionChoose(const ActionNode* n, Atom next, int32_t* index) {
    if (ActionTransition* t = transitionSearch(n, n->currentState, n->requestedState, index)) return t;
    const ActionPath* path = n->chosenPath;
    if (!path || path->states.count < 2) return nullptr;
    for (int32_t k = 1; k < path->states.count; k++) {
        Atom state = path->states.data[k];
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
        if (!name) name = elementAt(t->viaStates, index);
        int32_t start = 0, end = 0;
        SpritePart* p = spritePart(s, partIndex);
        if (!p || !spritePartFindAnimation(s, partIndex, tempAtom(name), &start, &end)) continue;
        p->frame = start;
        p->framePosition = float(start);
        p->startFrame = start;
        p->endFrame = end;
        p->direction = end > start ? 1 : end < start ? -1 : 0;
        p->loop = uint8_t(t->playLoops.data[k] != 0);
    }
}

// A callback may have removed the node or destroyed the actor.
bool stepGone(const ActionNode* n, const ActorObject* actor, uint32_t handle) {
    return n->retired || scriptObjectGet(handle) != actor;
}

void stepRun(ActionNode* n, ActorObject* actor) {
    uint32_t handle = actor->handle;
    bool request = n->requestedState != 0;
    bool changeNow = false;
    if (animationsStopped(n) && n->activeTransition) {
        objectCallBranchNoArgs(n->activeTransition->branchEnd, handle);
        if (stepGone(n, actor, handle)) return;
        if (n->activeTransition) {
            Atom to = elementAt(n->activeTransition->toStates, n->takenIndex);
            if (to != n->currentState) {
                n->currentState = to;
                if (request && to != n->requestedState) changeNow = true;
            }
            n->activeTransition = nullptr;
        }
    }
    ActionTransition* running = n->activeTransition;
    Atom next = running ? elementAt(running->toStates, n->takenIndex) : 0;
    bool settled = !request || (running && next == n->requestedState) || !(changeNow || n->pending);
    int32_t index = 0;
    ActionTransition* found = settled ? nullptr : transitionChoose(n, next, &index);
    if (found) {
        n->activeTransition = found;
        transitionPlay(n, found, index);
        n->takenIndex = index;
        objectCallBranchNoArgs(found->branch, handle);
        if (stepGone(n, actor, handle)) return;
        if (n->activeTransition)
            if (Atom via = elementAt(n->activeTransition->viaStates, n->takenIndex)) n->currentState = via;
    }
    n->pending = 0;
}

// ---- sprite methods ----

void partAniPlayIDWith(void* o, CallRecord* r, bool loop) {
    if (r->args.count < 2) return;
    auto* s = static_cast<Sprite*>(o);
    int32_t i = callArgIndex(0, r);
    SpritePart* p = spritePart(s, i);
    int32_t start = 0, end = 0;
    if (!p || !spritePartFindAnimation(s, i, callArg(1, r), &start, &end)) return;
    p->frame = start;
    if (loop) spritePartPlayLoop(p, start, end);
    else spritePartPlay(p, end);
}
void sPartAniPlayID(void* o, CallRecord* r) { partAniPlayIDWith(o, r, false); }
void sPartAniPlayIDLoop(void* o, CallRecord* r) { partAniPlayIDWith(o, r, true); }

const EngineMethod spriteAnimationMethods[] = {
    {"partAniPlayID", sPartAniPlayID},
    {"partAniPlayIDLoop", sPartAniPlayIDLoop},
};

MethodHandler actorStateMethod(int32_t kind, const char* name) {
    if (kind != kindSprite) return nullptr;
    return engineMethodFind(spriteAnimationMethods, 2, name);
}

BuiltinHandler actorStateBuiltin(const char*) { return nullptr; }

const ScriptProvider actorStateProvider = {"actor state", actorStateBuiltin, actorStateMethod};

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
    actionStepsBegin();
    stepRun(node, actor);
    actionStepsEnd();
}

void actorNativeMethod(ActorObject* actor, CallRecord* r) {
    const ActorAtoms& k = actorAtoms();
    Atom name = r->calledName;
    if (name == k.actionInit) {
        actionInit(actor, r);
    } else if (name == k.actionDone) {
        actionDone(actor, callArgAtom(0, r));
    } else if (name == k.actionTransition) {
        actionTransition(actor, r);
    } else if (name == k.actBranch || name == k.actBranchEnd) {
        if (ActionTransition* t = newestTransition(actor))
            (name == k.actBranch ? t->branch : t->branchEnd) = objectFindBranch(actor->handle, callArgAtom(0, r));
    } else if (name == k.actPlay || name == k.actPlayLoop) {
        actPlay(actor, r, name == k.actPlayLoop ? 1 : 0);
    } else if (name == k.actionPath) {
        actionPath(actor, r);
    } else if (name == k.stateChange) {
        stateChange(actor, r);
    } else if (name == k.stateSet) {
        stateSet(actor, r);
    } else if (name == k.stateGet || name == k.stateGetNext) {
        ActionNode* n = nodeFind(actor, callArgAtom(0, r));
        callResultAtom(r, !n ? 0 : name == k.stateGet ? n->currentState : stateNext(n));
    }
}

void actorStateInstall() { scriptProviderAdd(&actorStateProvider); }
