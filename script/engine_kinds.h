#pragma once
// Engine objects reach scripts as INSTANCE values holding object-table
// handles. Each object is a managed block whose kind word says what it is.
#include <cstdint>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/value.h"

enum EngineKind : int32_t {
    kindTexture = 1,
    kindBrush = 2,
    kindMatrix = 3,
    kindMenu = 5,
    kindConsole = 6,
    kindArea = 7,  // the renderer's span areas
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

// What the script engine may do with an object of one kind. The subsystem
// that owns the kind fills its entry at install time; a null entry means the
// kind has no such operation.
struct EngineKindOps {
    // Tears the object down and frees its block; its handle is already gone,
    // so no INSTANCE reaches it. Also clears the native links that point at
    // it. Null: "free" leaves objects of the kind alone.
    void (*destroy)(void* object) = nullptr;
    // Used instead of destroy for kinds whose record outlives "free" (a
    // texture drops its pixels): the handle stays.
    void (*release)(void* object) = nullptr;
    // The owner word: a script object handle, 0 when none.
    uint32_t (*owner)(void* object) = nullptr;
    void (*setOwner)(void* object, uint32_t ownerHandle) = nullptr;
    // The object's name for the "name" query; null answers none.
    Atom (*name)(void* object) = nullptr;
};

struct EngineKinds {
    Atom kindClassNames[kEngineKindCount];  // 0 for kinds without a class name
    EngineKindOps kindOps[kEngineKindCount];
};

extern EngineKinds engineKinds;

// Interns the class names of the engine kinds and fills kindClassNames.
void engineKindsRegister();
// Sets the operations of a kind (1..63); other kinds are ignored.
void engineKindSetOps(int32_t kind, const EngineKindOps& ops);
// The operations of a kind; all null for an unknown kind.
const EngineKindOps& engineKindOps(int32_t kind);
// Puts back the script engine's own entries (matrices, props, data records
// are plain blocks) and clears every other kind's.
void engineKindOpsReset();

// The kind word of a live engine object; 0 for null.
int32_t objectKindOf(const void* object);
// The live engine object of a handle; null for 0 or a destroyed object.
void* engineObjectGet(uint32_t handle);
// The same when the object is of the kind, else null. Inline: draws look
// their textures and brushes up by handle.
inline void* engineObjectOfKind(uint32_t handle, int32_t kind) {
    void* object = objectTableGet(handle);
    return object && memKind(object) == kind ? object : nullptr;
}

// Destroys the object by its kind's operations. Kinds whose block is freed
// lose their handle first, so every INSTANCE holding it reads null from then
// on. Kinds without a destroy or release (menus, consoles, animators, factory
// handles, unknown kinds) stay as they are, and so do pinned objects (a
// template's own). Null or stale handles do nothing.
void objectDestroyByKind(uint32_t handle);
// A constructor's result: the object's handle, or, when the object table had
// no slot for it (handle 0), the object torn down by its kind and 0.
uint32_t engineObjectKeep(void* object, uint32_t handle);
void engineObjectDelete(uint32_t handle);

// The object query ("name", "class", "owner") as a temporary; none for a null
// object or another query id.
Value engineObjectQuery(uint32_t handle, int32_t queryId);
// Stores the owner (a script object handle) of an object whose kind keeps
// one (physics bodies, sprites, layers); other kinds are left alone.
void engineObjectSetOwner(uint32_t handle, uint32_t ownerHandle);
