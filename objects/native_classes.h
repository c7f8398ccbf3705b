#pragma once
// The native objects behind the script base types. Every instance of a
// script class is carried by one of them, chosen by the class's base type:
// the game object drives the frame, players receive input commands, actors
// own action nodes, plugins decorate sprite drawing, facelists are drawn as
// meshes and neural objects compute a threshold network. All extend
// EventObject and replace only the operations listed with each.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/calls.h"
#include "script/script_object.h"

struct ActionNode;

// Native fields are the cells of their members: a script that writes the
// member writes the field the engine reads.

struct ActorObject : EventObject {
    ActionNode* actionNodes;  // newest first; owned

    ActorObject();
    void destroy(uint32_t flags) override;
    // Frees the node list; the script members stay as they are.
    void resetMembers() override;
    bool nativeMethod(CallRecord* record) override;
};

struct FacelistObject : EventObject {
    SharedArray<Vector4> vertex;  // Vertex
    SharedArray<int32_t> faceStart, faceFlag, groupStart, palette;

    FacelistObject();
    void destroy(uint32_t flags) override;
    void declareNativeMembers() override;
};

struct PluginObject : EventObject {
    BranchRef renderCallback;      // "render", before the sprite is drawn
    BranchRef renderPostCallback;  // "render_post", after it
    uint32_t next;                 // Next: the chain's next plugin

    PluginObject();
    void declareNativeMembers() override;
    void bindCallbacks(Atom name) override;
};

struct NeuralObject : EventObject {
    SharedArray<float> input, output;  // Input, Output
    SharedArray<int32_t> topology;     // Topology
    SharedArray<float> network;        // Network

    NeuralObject();
    void destroy(uint32_t flags) override;
    void declareNativeMembers() override;
    bool nativeMethod(CallRecord* record) override;
};

struct PlayerObject : EventObject {
    BranchRef updateCallback;
    int32_t id;  // ID: the 0-based index of the command set it reads

    PlayerObject();
    void declareNativeMembers() override;
    void bindCallbacks(Atom name) override;
    bool nativeMethod(CallRecord* record) override;
};

struct GameObject : EventObject {
    BranchRef updateCallback;
    BranchRef renderCallback;
    int32_t screenX, screenY;     // ScreenX, ScreenY
    Atom runMode;                 // RunMode: "fullscreen" or "windowed"
    SharedArray<uint32_t> players;  // Players
    SharedArray<uint32_t> actors;   // Actors

    // The newest game object becomes the current one.
    GameObject();
    // Also stops being the current game object.
    void destroy(uint32_t flags) override;
    void declareNativeMembers() override;
    void bindCallbacks(Atom name) override;
};

// The game object of the run: the newest one made, null once it is destroyed.
extern GameObject* currentGameObject;

// The native object for a new instance of a class of that base type: object,
// actor, facelist, plugin, neural, player or game; null for any other
// (window included) and when the block cannot be allocated.
ScriptObject* nativeObjectCreate(Atom baseType, Atom qualifiedName);
// Whether a native object of some base class holds the name as a member or
// answers it as a method.
bool nativeNameKnown(Atom name);

// The native object behind a live handle when its class has that base type;
// null otherwise.
PlayerObject* playerObjectGet(uint32_t handle);
ActorObject* actorObjectGet(uint32_t handle);
PluginObject* pluginObjectGet(uint32_t handle);

// The neural network's methods ("propagate", "allocate"); they arrive with
// the facelist and neural objects and answer nothing until then.
bool neuralNativeMethod(NeuralObject* neural, CallRecord* record);
