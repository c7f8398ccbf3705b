#pragma once
// Engine objects reach scripts as INSTANCE values holding object-table
// handles. Each object is a managed block whose kind word says what it is.
#include <cstdint>

#include "core/atoms.h"
#include "script/value.h"

enum EngineKind : int32_t {
    kindTexture = 1,
    kindBrush = 2,
    kindMatrix = 3,  // also the renderer's area records
    kindMenu = 5,
    kindConsole = 6,
    kindPhysics = 10,
    kindFx = 11,
    kindSprite = 12,
    kindLayer = 13,
    kindAnimation = 14,
    kindAnimator = 15,
    kindPuppet = 20,
    kindProp = 21,
    kindDataRecord = 30,  // the data records of files and data
    kindFactoryHandle = 60,
};

constexpr int32_t kEngineKindCount = 64;

// Query ids of the engine-object query.
enum EngineQuery : int32_t {
    engineQueryName = 1,
    engineQueryClass = 3,
    engineQueryOwner = 9,
};

struct EngineKinds {
    Atom kindClassNames[kEngineKindCount];  // 0 for kinds without a class name
};

extern EngineKinds engineKinds;

// Interns the class names of the engine kinds and fills kindClassNames.
void engineKindsRegister();

// The kind word of a live engine object; 0 for null.
int32_t objectKindOf(const void* object);
// The live engine object of a handle; null for 0 or a destroyed object.
void* engineObjectGet(uint32_t handle);

// Destroys the object by its kind. Kinds whose block is freed lose their
// handle first, so every INSTANCE holding it reads null from then on.
// Menus, consoles, animators, factory handles and unknown kinds stay as they
// are; a texture only drops its pixels. Null or stale handles do nothing.
void objectDestroyByKind(uint32_t handle);
void engineObjectDelete(uint32_t handle);

// The object query ("name", "class", "owner") as a temporary; none for a null
// object or another query id.
Value engineObjectQuery(uint32_t handle, int32_t queryId);
// Stores the owner (a script object handle) of a physics body, sprite or
// layer; other kinds are left alone.
void engineObjectSetOwner(uint32_t handle, uint32_t ownerHandle);
