#include "script/hooks.h"

static BuiltinHandler builtinHandlerNone(const char*) { return nullptr; }
static MethodHandler methodHandlerNone(int32_t, const char*) { return nullptr; }
static ScriptObject* nativeObjectNone(Atom, Atom) { return nullptr; }
static uint32_t factoryHandleNone(int32_t, Atom) { return 0; }
static Atom factoryNameNone(void*) { return 0; }
static uint32_t ownerNone(void*, int32_t) { return 0; }
static void setOwnerNone(void*, int32_t, uint32_t) {}
static bool areaNone(void*) { return false; }
static void objectNone(void*) {}

ScriptHooks scriptHooks = {
    .builtinHandler = builtinHandlerNone,
    .methodHandler = methodHandlerNone,
    .nativeObjectCreate = nativeObjectNone,
    .factoryHandleFind = factoryHandleNone,
    .factoryHandleName = factoryNameNone,
    .engineObjectOwner = ownerNone,
    .engineObjectSetOwner = setOwnerNone,
    .textureDropPixels = objectNone,
    .brushFree = objectNone,
    .areaFree = areaNone,
    .physicsDestroy = objectNone,
    .fxDetach = objectNone,
    .fxFree = objectNone,
    .spriteUnlink = objectNone,
    .spriteDestroy = objectNone,
    .layerDestroy = objectNone,
    .animationDestroy = objectNone,
    .puppetDestroy = objectNone,
};

ScriptFrameClock scriptFrameClock;
