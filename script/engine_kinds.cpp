/*
 * Keeps a table of operations for each object kind and applies it to live objects. Destroying an
 * object, querying it or setting its owner resolves the handle in the object table, reads the
 * block's kind word and looks up that kind's entry, where a null operation is skipped or answered
 * with a default. The table fills itself with its own entries on first use, so other code can set
 * kinds in any order. Class names sit in a separate array that engineKindsRegister fills.
 */
#include "script/engine_kinds.h"

#include "core/memory.h"
#include "core/object_table.h"
#include "data/data_record.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static_assert(kindDataRecord == recordKind, "data records carry their own kind word");

EngineKinds engineKinds;

static const EngineKindOps noOps{};

static void blockFree(void* object) { memFree(object); }
static void dataRecordFree(void* object) { recordFree(static_cast<DataRecord*>(object)); }

// Drops every operation set so far, so kinds other than the three below must be set again
// afterwards.
void engineKindOpsReset() {
    for (EngineKindOps& ops : engineKinds.kindOps) ops = noOps;
    engineKinds.kindOps[kindMatrix].destroy = blockFree;
    engineKinds.kindOps[kindProp].destroy = blockFree;
    engineKinds.kindOps[kindDataRecord].destroy = dataRecordFree;
}

static bool engineKindOpsFilled = false;

static void engineKindOpsFill() {
    if (engineKindOpsFilled) return;
    engineKindOpsFilled = true;
    engineKindOpsReset();
}

void engineKindSetOps(int32_t kind, const EngineKindOps& ops) {
    if (kind <= 0 || kind >= kEngineKindCount) return;
    // The defaults go in first: if a later lookup were the first to fill the table, its reset
    // would wipe the entry written here.
    engineKindOpsFill();
    engineKinds.kindOps[kind] = ops;
}

const EngineKindOps& engineKindOps(int32_t kind) {
    if (kind <= 0 || kind >= kEngineKindCount) return noOps;
    engineKindOpsFill();
    return engineKinds.kindOps[kind];
}

void engineKindsRegister() {
    static const struct {
        int32_t kind;
        const char* name;
    } names[] = {
        {kindBrush, "brush"},       {kindTexture, "texture"}, {kindSprite, "sprite"},
        {kindLayer, "layer"},       {kindAnimation, "animation"}, {kindAnimator, "animator"},
        {kindMatrix, "matrix"},     {kindMenu, "menu"},       {kindFx, "fx"},
        {kindPhysics, "physics"},   {kindPuppet, "puppet"},   {kindProp, "prop"},
        {kindConsole, "console"},   {kindFactoryHandle, "factory"},
    };
    for (const auto& n : names) engineKinds.kindClassNames[n.kind] = atomIntern(n.name);
}

int32_t objectKindOf(const void* object) { return object ? memKind(object) : 0; }

void* engineObjectGet(uint32_t handle) { return objectTableGet(handle); }

// Every kind whose block goes loses its handle first, so no INSTANCE can
// reach the object while it is torn down or afterwards. A pinned object
// belongs to another owner, which alone destroys it.
void objectDestroyByKind(uint32_t handle) {
    void* object = objectTableGet(handle);
    if (!object || objectTablePinned(handle)) return;
    const EngineKindOps& ops = engineKindOps(memKind(object));
    // Release wins when a kind has both operations: the handle stays in the table and destroy is
    // not called.
    if (ops.release) {
        ops.release(object);
    } else if (ops.destroy) {
        objectTableRemove(handle);
        ops.destroy(object);
    }
}

uint32_t engineObjectKeep(void* object, uint32_t handle) {
    if (handle || !object) return handle;
    const EngineKindOps& ops = engineKindOps(memKind(object));
    // There is no handle to remove, so the teardown runs directly. Destroy is tried first here,
    // because a record that release leaves behind would have no handle to reach it by.
    if (ops.destroy) ops.destroy(object);
    else if (ops.release) ops.release(object);
    return 0;
}

void engineObjectDelete(uint32_t handle) {
    if (handle) objectDestroyByKind(handle);
}

Value engineObjectQuery(uint32_t handle, int32_t queryId) {
    void* object = objectTableGet(handle);
    if (!object) return Value{};
    int32_t kind = memKind(object);
    const EngineKindOps& ops = engineKindOps(kind);
    switch (queryId) {
    case engineQueryName:
        if (!ops.name) return Value{};
        return tempAtom(ops.name(object));
    case engineQueryClass:
        // A kind in range without a class name, such as kindArea, answers the atom 0 rather than
        // none.
        if (kind < 0 || kind >= kEngineKindCount) return Value{};
        return tempAtom(engineKinds.kindClassNames[kind]);
    // A kind without an owner operation still answers a reference, holding 0.
    case engineQueryOwner: {
        Value v = tempReference();
        *static_cast<uint32_t*>(v.payload) = ops.owner ? ops.owner(object) : 0;
        return v;
    }
    default:
        return Value{};
    }
}

void engineObjectSetOwner(uint32_t handle, uint32_t ownerHandle) {
    void* object = objectTableGet(handle);
    if (!object) return;
    const EngineKindOps& ops = engineKindOps(memKind(object));
    if (ops.setOwner) ops.setOwner(object, ownerHandle);
}
