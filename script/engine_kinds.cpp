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

void objectDestroyByKind(uint32_t handle) {
    void* object = objectTableGet(handle);
    if (!object) return;
    int32_t kind = memKind(object);
    switch (kind) {
    case kindTexture:
        scriptHooks.textureDropPixels(object);
        return;
    case kindBrush:
    case kindMatrix:
    case kindProp:
    case kindPhysics:
    case kindFx:
    case kindSprite:
    case kindLayer:
    case kindAnimation:
    case kindPuppet:
    case kindDataRecord:
        break;
    default:  // menus, consoles, animators, factory handles: owned elsewhere
        return;
    }
    objectTableRemove(handle);
    switch (kind) {
    case kindBrush: scriptHooks.brushFree(object); break;
    case kindMatrix:
        if (!scriptHooks.areaFree(object)) memFree(object);
        break;
    case kindProp: memFree(object); break;
    case kindPhysics: scriptHooks.physicsDestroy(object); break;
    case kindFx:
        scriptHooks.fxDetach(object);
        scriptHooks.fxFree(object);
        memFree(object);
        break;
    case kindSprite:
        scriptHooks.spriteUnlink(object);
        scriptHooks.spriteDestroy(object);
        break;
    case kindLayer: scriptHooks.layerDestroy(object); break;
    case kindAnimation: scriptHooks.animationDestroy(object); break;
    case kindPuppet: scriptHooks.puppetDestroy(object); break;
    case kindDataRecord: recordFree(static_cast<DataRecord*>(object)); break;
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
