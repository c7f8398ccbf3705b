/*
 * Turns script calls on an actor into calls of the action and state functions, and adds two
 * animation methods for sprites. Actor calls arrive at actorNativeMethod, which compares the
 * called name with a set of atoms, reads the arguments from the call record and passes them on.
 * The sprite methods are reached through the exported table instead and share one body that
 * differs only in the loop flag. Argument lists read as arrays are released here once the call
 * that uses them has returned.
 */
#include "objects/actor_class.h"

#include <string>
#include <vector>

#include "objects/actor_nodes.h"
#include "objects/actor_state.h"
#include "objects/engine_classes.h"
#include "objects/factories.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/name_args.h"

namespace {

struct ActorAtoms {
    Atom actionInit, actionDone, actionTransition, actBranch, actBranchEnd, actPlay, actPlayLoop;
    Atom actionPath, stateChange, stateSet, stateGet, stateGetNext;
};

// The strings must stand in the order of the fields of ActorAtoms: a swapped pair would send one
// script name to the other's branch.
const ActorAtoms& actorAtoms() {
    return atomsInterned<ActorAtoms>("actionInit", "actionDone", "actionTransition", "actBranch", "actBranchEnd",
                                     "actPlay", "actPlayLoop", "actionPath", "stateChange", "stateSet", "stateGet",
                                     "stateGetNext");
}

// Anything but a live sprite is no sprite.
void actionInit(ActorObject* actor, CallRecord* r) {
    ActionNode* n = actorActionInit(actor, callArgAtom(0, r));
    // Without a node the call ends here, and arguments 1 and 2 are not read.
    if (!n) return;
    auto* s = static_cast<Sprite*>(callArgInstanceOfKind(1, r, kindSprite));
    SharedArray<int32_t> parts = callArgIntegers(2, r);
    // The sprite is passed on as its handle, with 0 when there is none.
    actorActionWatch(n, s ? s->handle : 0, parts);
    arrayRelease(parts);
}

void actionTransition(ActorObject* actor, CallRecord* r) {
    SharedArray<Atom> from = callArgAtoms(0, r);
    SharedArray<Atom> to = callArgAtoms(1, r);
    SharedArray<Atom> via = callArgAtoms(2, r);
    actorActionTransition(actor, from, to, via);
    arrayRelease(from);
    arrayRelease(to);
    arrayRelease(via);
}

void actionPath(ActorObject* actor, CallRecord* r) {
    SharedArray<Atom> states = callArgAtoms(1, r);
    actorActionPath(actor, callArgAtom(0, r), states);
    arrayRelease(states);
}

// A name the texture template of the part has no animation of is named; a
// part without a texture of a template has no names to tell.
void partAniPlayIDWith(void* o, CallRecord* r, bool loop) {
    if (r->args.count < 2) return;
    auto* sprite = static_cast<Sprite*>(o);
    int32_t part = callArgIndex(0, r);
    int32_t start = 0, end = 0;
    SpritePart* p = spritePart(sprite, part);
    const TextureTemplate* t = p ? textureTemplateOf(p->texture) : nullptr;
    // The tests run in this order so that a missing name is considered only after the search has
    // failed; the frame range found is not used here.
    if (t && !spritePartFindAnimation(sprite, part, callArg(1, r), &start, &end) && callArgMissingNamed(1, r)) {
        std::string what = std::string("animation of texture template ") + atomName(t->name);
        std::vector<const char*> names;
        for (int32_t i = 0; i < t->aniName.count; i++) names.push_back(atomName(t->aniName.data[i]));
        callArgWarnMissing(1, what.c_str(), names);
    }
    // Reached after a warning too: the warning does not cancel the play call.
    actorPlayPartAnimation(sprite, part, callArg(1, r), loop);
}
void sPartAniPlayID(void* o, CallRecord* r) { partAniPlayIDWith(o, r, false); }
void sPartAniPlayIDLoop(void* o, CallRecord* r) { partAniPlayIDWith(o, r, true); }

const ExportMethod spriteAnimationMethods[] = {
    {"partAniPlayID", sPartAniPlayID, 2, "na"},
    {"partAniPlayIDLoop", sPartAniPlayIDLoop, 2, "na"},
};

}  // namespace

const MethodTableRows spriteActorMethodTable = spriteAnimationMethods;

// True means the name was one of these, even if the action itself did nothing; false tells the
// caller that the name is not handled here.
bool actorNativeMethod(ActorObject* actor, CallRecord* r) {
    const ActorAtoms& k = actorAtoms();
    Atom name = r->calledName;
    if (name == k.actionInit) {
        actionInit(actor, r);
    } else if (name == k.actionDone) {
        actorActionDone(actor, callArgAtom(0, r));
    } else if (name == k.actionTransition) {
        actionTransition(actor, r);
    } else if (name == k.actBranch || name == k.actBranchEnd) {
        // Two names share one branch and the comparison becomes the flag: "actBranchEnd" passes
        // true, "actBranch" false.
        actorActBranch(actor, callArgAtom(0, r), name == k.actBranchEnd);
    } else if (name == k.actPlay || name == k.actPlayLoop) {
        int32_t part = callArgIndex(0, r);
        actorActPlay(actor, part, callArgAtom(1, r), name == k.actPlayLoop);
    } else if (name == k.actionPath) {
        actionPath(actor, r);
    } else if (name == k.stateChange || name == k.stateSet) {
        Atom node = callArgAtom(0, r);  // the arguments are read in order
        Atom state = callArgAtom(1, r);
        (name == k.stateChange ? actorStateChange : actorStateSet)(actor, node, state);
    } else if (name == k.stateGet || name == k.stateGetNext) {
        // The only branch here that sets a call result.
        callResultAtom(r, actorStateGet(actor, callArgAtom(0, r), name == k.stateGetNext));
    } else {
        return false;
    }
    return true;
}
