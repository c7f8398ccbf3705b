/*
 * Builds the C++ object behind a script instance and ties its fields to script names.
 * nativeObjectCreate picks a type by the class's base type and constructs it in zeroed memory.
 * declareNativeMembers exposes the native fields as member cells, and bindCallbacks looks up the
 * class's branches for the callbacks the type keeps. Types that own arrays or action nodes release
 * them in destroy before passing on to EventObject. currentGameObject is shared state:
 * constructing a GameObject sets it, and destroying the current one clears it.
 */
#include "objects/native_classes.h"

#include <new>

#include "core/memory.h"
#include "objects/actor_nodes.h"
#include "script/class_atoms.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/value.h"
#include "script/variable_set.h"

GameObject* currentGameObject = nullptr;

namespace {

// Member and callback names, interned on first use.
struct NativeAtoms {
    // The fields are filled by position from the name list in atoms(), so both must keep the same
    // order and length. They share one type, so the compiler would not notice two swapped names.
    Atom vertex, faceStart, faceFlag, groupStart, palette;
    Atom next, render, renderPost;
    Atom input, output, topology, network;
    Atom id, update;
    Atom screenX, screenY, runMode, players, actors;
};

const NativeAtoms& atoms() {
    return atomsInterned<NativeAtoms>("Vertex", "FaceStart", "FaceFlag", "GroupStart", "Palette", "Next", "render",
                                      "render_post", "Input", "Output", "Topology", "Network", "ID", "update",
                                      "ScreenX", "ScreenY", "RunMode", "Players", "Actors");
}

// A member whose cell is the native field.
void bindField(ScriptObject* object, Atom name, uint32_t type, void* field) {
    // The value holds the field's address, not a copy, and void* drops the C++ type. The type tag
    // passed in must therefore match the field's real type, or scripts would read and write it as
    // something else.
    variableSetAppend(&object->members, name, Value{type, field});
}

// Binds the named callback, or every one of them for name 0: emptied first,
// then looked up in the class's branches.
void bindCallback(ScriptObject* object, Atom wanted, Atom name, BranchRef* callback) {
    // On a plugin, asking for "render" refreshes renderCallback and leaves renderPostCallback
    // alone; asking for 0 refreshes both.
    if (wanted != 0 && wanted != name) return;
    *callback = objectFindBranch(object->handle, name);  // empty when the class has none
}

template <typename T>
ScriptObject* nativeNew() {
    // The constructor runs in place on the zero-filled block. When the allocation fails it does
    // not run at all, so a game object that could not be made leaves currentGameObject as it was.
    void* block = memAlloc(int32_t(sizeof(T)), memFlagZeroFill, blockList.defaultShift);
    return block ? new (block) T() : nullptr;
}

template <typename T>
T* nativeOfBase(uint32_t handle, Atom baseType) {
    // A stale handle, an object without a class and a class of another base type each give null.
    // The cast then confirms the C++ type, so a mismatch also ends in null instead of a wrong
    // pointer.
    ScriptObject* o = scriptObjectGet(handle);
    if (!o || !o->scriptClass || o->scriptClass->baseType != baseType) return nullptr;
    return dynamic_cast<T*>(o);
}

}  // namespace

// ---- actor ----

ActorObject::ActorObject() : actionNodes(nullptr) {}

void ActorObject::destroy(uint32_t flags) {
    // The list is detached before it is released, so code that looks at the actor meanwhile finds
    // no nodes instead of half-freed ones.
    ActionNode* nodes = actionNodes;
    actionNodes = nullptr;
    actionNodesRelease(nodes);
    EventObject::destroy(flags);
}

// Deleting the instance frees its nodes and keeps its script members; a
// deleted instance made anew in its slot starts from empty members.
void ActorObject::resetMembers() {
    ActionNode* nodes = actionNodes;
    actionNodes = nullptr;
    actionNodesRelease(nodes);
    if (!(stateFlags & objectDeleted)) EventObject::resetMembers();
}

bool ActorObject::nativeMethod(CallRecord* record) { return actorNativeMethod(this, record); }

// ---- facelist ----

FacelistObject::FacelistObject() : vertex{}, faceStart{}, faceFlag{}, groupStart{}, palette{} {}

void FacelistObject::destroy(uint32_t flags) {
    // These are the five arrays declareNativeMembers binds; an array field added there needs its
    // release here too. They go before the base call, after which the object is not touched again.
    arrayRelease(vertex);
    arrayRelease(faceStart);
    arrayRelease(faceFlag);
    arrayRelease(groupStart);
    arrayRelease(palette);
    EventObject::destroy(flags);
}

void FacelistObject::declareNativeMembers() {
    const NativeAtoms& a = atoms();
    bindField(this, a.vertex, typeVectors, &vertex);
    bindField(this, a.faceStart, typeIntegers, &faceStart);
    bindField(this, a.faceFlag, typeIntegers, &faceFlag);
    bindField(this, a.groupStart, typeIntegers, &groupStart);
    bindField(this, a.palette, typeIntegers, &palette);
}

// ---- plugin ----

PluginObject::PluginObject() : renderCallback{}, renderPostCallback{}, next(0) {}

void PluginObject::declareNativeMembers() { bindField(this, atoms().next, typeReference, &next); }

// Each line ignores names other than its own, so the same call serves one name or both. A new
// callback field needs its own line here to be bound.
void PluginObject::bindCallbacks(Atom name) {
    bindCallback(this, name, atoms().render, &renderCallback);
    bindCallback(this, name, atoms().renderPost, &renderPostCallback);
}

// ---- neural ----

NeuralObject::NeuralObject() : input{}, output{}, topology{}, network{} {}

void NeuralObject::destroy(uint32_t flags) {
    arrayRelease(input);
    arrayRelease(output);
    arrayRelease(topology);
    arrayRelease(network);
    EventObject::destroy(flags);
}

void NeuralObject::declareNativeMembers() {
    const NativeAtoms& a = atoms();
    bindField(this, a.input, typeFloats, &input);
    bindField(this, a.output, typeFloats, &output);
    bindField(this, a.topology, typeIntegers, &topology);
    bindField(this, a.network, typeFloats, &network);
}

bool NeuralObject::nativeMethod(CallRecord* record) { return neuralNativeMethod(this, record); }


// ---- player ----

PlayerObject::PlayerObject() : updateCallback{}, id(0) {}

void PlayerObject::declareNativeMembers() { bindField(this, atoms().id, typeInteger, &id); }

void PlayerObject::bindCallbacks(Atom name) { bindCallback(this, name, atoms().update, &updateCallback); }

// ---- game ----

GameObject::GameObject()
    : updateCallback{}, renderCallback{}, screenX(0), screenY(0), runMode(0), players{}, actors{} {
    // A later game object simply takes the place of an earlier one, which is neither destroyed nor
    // told.
    currentGameObject = this;
}

void GameObject::destroy(uint32_t flags) {
    // With game A made first and B second, destroying A leaves B current. Destroying B leaves
    // null; the pointer does not fall back to A.
    if (currentGameObject == this) currentGameObject = nullptr;
    arrayRelease(players);
    arrayRelease(actors);
    EventObject::destroy(flags);
}

void GameObject::declareNativeMembers() {
    const NativeAtoms& a = atoms();
    bindField(this, a.screenX, typeInteger, &screenX);
    bindField(this, a.screenY, typeInteger, &screenY);
    bindField(this, a.runMode, typeAtom, &runMode);
    bindField(this, a.players, typeReferences, &players);
    bindField(this, a.actors, typeReferences, &actors);
}

void GameObject::bindCallbacks(Atom name) {
    bindCallback(this, name, atoms().update, &updateCallback);
    bindCallback(this, name, atoms().render, &renderCallback);
}

// ---- creation ----

ScriptObject* nativeObjectCreate(Atom baseType, Atom) {
    // The comparisons below need the class atoms, so they are interned here if nothing has done so
    // yet.
    if (!classAtoms.ready) classAtomsIntern();
    const ClassAtoms& c = classAtoms;
    // Name 0 is turned away before the comparisons, so it can never select a type.
    if (baseType == 0) return nullptr;
    if (baseType == c.object) return nativeNew<EventObject>();
    if (baseType == c.actor) return nativeNew<ActorObject>();
    if (baseType == c.facelist) return nativeNew<FacelistObject>();
    if (baseType == c.plugin) return nativeNew<PluginObject>();
    if (baseType == c.neural) return nativeNew<NeuralObject>();
    if (baseType == c.player) return nativeNew<PlayerObject>();
    if (baseType == c.game) return nativeNew<GameObject>();
    return nullptr;
}

bool nativeNameKnown(Atom name) {
    // The members the native classes bind, then the methods their objects
    // answer (player, actor, neural network).
    static const char* const names[] = {
        "Vertex", "FaceStart", "FaceFlag", "GroupStart", "Palette", "Next", "Input", "Output", "Topology", "Network",
        "ID", "ScreenX", "ScreenY", "RunMode", "Players", "Actors", "joystick", "cursor", "setCursor", "actionInit",
        "actionDone", "actionTransition", "actBranch", "actBranchEnd", "actPlay", "actPlayLoop", "actionPath",
        "stateChange", "stateSet", "stateGet", "stateGetNext", "allocate", "propagate",
    };
    // The list is kept by hand: a member bound in a declareNativeMembers above has to be added to
    // it. Callback names such as "update" and "render" are absent and give false, as does name 0.
    for (const char* text : names)
        if (name != 0 && atomIntern(text) == name) return true;
    return false;
}

PlayerObject* playerObjectGet(uint32_t handle) { return nativeOfBase<PlayerObject>(handle, classAtoms.player); }
ActorObject* actorObjectGet(uint32_t handle) { return nativeOfBase<ActorObject>(handle, classAtoms.actor); }
PluginObject* pluginObjectGet(uint32_t handle) { return nativeOfBase<PluginObject>(handle, classAtoms.plugin); }
