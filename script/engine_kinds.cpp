#include "script/engine_kinds.h"

#include "core/memory.h"
#include "core/object_table.h"
#include "data/data_record.h"
#include "script/hooks.h"
#include "script/variable_set.h"

static_assert(kindDataRecord == recordKind, "data records carry their own kind word");

EngineKinds engineKinds;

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

static bool kindHasOwner(int32_t kind) {
    return kind == kindPhysics || kind == kindSprite || kind == kindLayer;
}

// Every kind whose block goes loses its handle first, so no INSTANCE can
// reach the object while it is torn down or afterwards.
void objectDestroyByKind(uint32_t handle) {
    void* object = objectTableGet(handle);
    if (!object) return;
    switch (memKind(object)) {
    case kindTexture:  // the record stays on the texture list
        scriptHooks.textureDropPixels(object);
        break;
    case kindBrush:
        objectTableRemove(handle);
        scriptHooks.brushFree(object);
        break;
    case kindMatrix:  // or one of the renderer's area records
        objectTableRemove(handle);
        if (!scriptHooks.areaFree(object)) memFree(object);
        break;
    case kindProp:
        objectTableRemove(handle);
        memFree(object);
        break;
    case kindPhysics:
        objectTableRemove(handle);
        scriptHooks.physicsDestroy(object);
        break;
    case kindFx:
        objectTableRemove(handle);
        scriptHooks.fxDetach(object);
        scriptHooks.fxFree(object);
        memFree(object);
        break;
    case kindSprite:
        objectTableRemove(handle);
        scriptHooks.spriteUnlink(object);
        scriptHooks.spriteDestroy(object);
        break;
    case kindLayer:
        objectTableRemove(handle);
        scriptHooks.layerDestroy(object);
        break;
    case kindAnimation:
        objectTableRemove(handle);
        scriptHooks.animationDestroy(object);
        break;
    case kindPuppet:
        objectTableRemove(handle);
        scriptHooks.puppetDestroy(object);
        break;
    case kindDataRecord:
        objectTableRemove(handle);
        recordFree(static_cast<DataRecord*>(object));
        break;
    default:  // menus, consoles, animators, factory handles: owned elsewhere
        break;
    }
}

void engineObjectDelete(uint32_t handle) {
    if (handle) objectDestroyByKind(handle);
}

Value engineObjectQuery(uint32_t handle, int32_t queryId) {
    void* object = objectTableGet(handle);
    if (!object) return Value{};
    int32_t kind = memKind(object);
    switch (queryId) {
    case engineQueryName:
        if (kind != kindFactoryHandle) return Value{};
        return valueTempAtom(scriptHooks.factoryHandleName(object));
    case engineQueryClass:
        if (kind < 0 || kind >= kEngineKindCount) return Value{};
        return valueTempAtom(engineKinds.kindClassNames[kind]);
    case engineQueryOwner: {
        Value v = valueTempReference();
        *static_cast<uint32_t*>(v.payload) =
            kindHasOwner(kind) ? scriptHooks.engineObjectOwner(object, kind) : 0;
        return v;
    }
    default:
        return Value{};
    }
}

void engineObjectSetOwner(uint32_t handle, uint32_t ownerHandle) {
    void* object = objectTableGet(handle);
    int32_t kind = objectKindOf(object);
    if (kindHasOwner(kind)) scriptHooks.engineObjectSetOwner(object, kind, ownerHandle);
}
