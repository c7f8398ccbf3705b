#include <gtest/gtest.h>

#include <string>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "data/data_record.h"
#include "script/builtin_registry.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/value.h"
#include "script/variable_set.h"

namespace {

// Each fake hook notes its name; the ones whose contract frees the block do.
std::string trail;
bool areaAnswer = false;
void note(const char* what) { trail += trail.empty() ? what : std::string(",") + what; }
void dropPixels(void*) { note("dropPixels"); }
void brushFree(void* o) { note("brushFree"); memFree(o); }
bool areaFree(void* o) {
    note("areaFree");
    if (areaAnswer) memFree(o);
    return areaAnswer;
}
void physicsDestroy(void* o) { note("physicsDestroy"); memFree(o); }
void fxDetach(void*) { note("fxDetach"); }
void fxFree(void*) { note("fxFree"); }
void spriteUnlink(void*) { note("spriteUnlink"); }
void spriteDestroy(void* o) { note("spriteDestroy"); memFree(o); }
void layerDestroy(void* o) { note("layerDestroy"); memFree(o); }
void animationDestroy(void* o) { note("animationDestroy"); memFree(o); }
void puppetDestroy(void* o) { note("puppetDestroy"); memFree(o); }
Atom factoryName(void*) { return atomIntern("crate"); }
uint32_t ownerOf(void*, int32_t kind) { return uint32_t(kind) * 100; }
int32_t ownerSetKind = 0;
uint32_t ownerSetTo = 0;
void setOwner(void*, int32_t kind, uint32_t owner) {
    ownerSetKind = kind;
    ownerSetTo = owner;
}

class EngineObjects : public ::testing::Test {
protected:
    void SetUp() override {
        saved = scriptHooks;
        scriptHooks.textureDropPixels = dropPixels;
        scriptHooks.brushFree = brushFree;
        scriptHooks.areaFree = areaFree;
        scriptHooks.physicsDestroy = physicsDestroy;
        scriptHooks.fxDetach = fxDetach;
        scriptHooks.fxFree = fxFree;
        scriptHooks.spriteUnlink = spriteUnlink;
        scriptHooks.spriteDestroy = spriteDestroy;
        scriptHooks.layerDestroy = layerDestroy;
        scriptHooks.animationDestroy = animationDestroy;
        scriptHooks.puppetDestroy = puppetDestroy;
        scriptHooks.factoryHandleName = factoryName;
        scriptHooks.engineObjectOwner = ownerOf;
        scriptHooks.engineObjectSetOwner = setOwner;
        builtinLookup(0);
        valueSystemInit();
        trail.clear();
        areaAnswer = false;
    }
    void TearDown() override { scriptHooks = saved; }
    static uint32_t make(int32_t kind) {
        void* object = memAllocDefault(16);
        memSetKind(object, kind);
        return objectTableAdd(object);
    }
    ScriptHooks saved;
};

TEST_F(EngineObjects, DestroyByKindRunsTheKindsTeardown) {
    // A destroyed object's block is freed exactly once, by its hook or by the
    // switch, and its handle reads null from then on.
    struct Case {
        int32_t kind;
        bool area;
        const char* trail;
        bool destroyed;
    } cases[] = {
        {kindTexture, false, "dropPixels", false},
        {kindBrush, false, "brushFree", true},
        {kindMatrix, false, "areaFree", true},
        {kindMatrix, true, "areaFree", true},
        {kindProp, false, "", true},
        {kindPhysics, false, "physicsDestroy", true},
        {kindFx, false, "fxDetach,fxFree", true},
        {kindSprite, false, "spriteUnlink,spriteDestroy", true},
        {kindLayer, false, "layerDestroy", true},
        {kindAnimation, false, "animationDestroy", true},
        {kindPuppet, false, "puppetDestroy", true},
        {kindMenu, false, "", false},
        {kindConsole, false, "", false},
        {kindAnimator, false, "", false},
        {kindFactoryHandle, false, "", false},
        {44, false, "", false},
    };
    for (const Case& c : cases) {
        trail.clear();
        areaAnswer = c.area;
        uint32_t h = make(c.kind);
        void* object = objectTableGet(h);
        int32_t live = memLiveBlockCount();
        engineObjectDelete(h);
        EXPECT_EQ(trail, c.trail) << c.kind;
        EXPECT_EQ(objectTableGet(h) == nullptr, c.destroyed) << c.kind;
        EXPECT_EQ(live - memLiveBlockCount(), c.destroyed ? 1 : 0) << c.kind;
        if (!c.destroyed) {
            objectTableRemove(h);
            memFree(object);
        }
    }
}

TEST_F(EngineObjects, DataRecordsAreFreedWithEverythingTheyOwn) {
    int32_t live = memLiveBlockCount();
    DataRecord* record = recordNew();
    ASSERT_EQ(memKind(record), kindDataRecord);
    uint32_t h = objectTableAdd(record);
    engineObjectDelete(h);
    EXPECT_EQ(objectTableGet(h), nullptr);
    EXPECT_EQ(memLiveBlockCount(), live);
}

TEST_F(EngineObjects, DestroyingTwiceOrNullDoesNothing) {
    uint32_t h = make(kindSprite);
    engineObjectDelete(h);
    trail.clear();
    engineObjectDelete(h);
    objectDestroyByKind(h);
    engineObjectDelete(0);
    objectDestroyByKind(0);
    EXPECT_EQ(trail, "");
}

TEST_F(EngineObjects, QueryAnswersByKind) {
    uint32_t factory = make(kindFactoryHandle);
    uint32_t sprite = make(kindSprite);
    uint32_t texture = make(kindTexture);
    uint32_t record = make(kindDataRecord);
    uint32_t stale = make(kindLayer);
    void* staleObject = objectTableGet(stale);
    objectTableRemove(stale);
    struct Case {
        uint32_t handle;
        int32_t query;
        uint32_t type;
        const char* atom;  // for ATOM results
        uint32_t owner;    // for REFERENCE results
    } cases[] = {
        {factory, engineQueryName, typeAtom, "crate", 0},
        {sprite, engineQueryName, typeNone, nullptr, 0},
        {sprite, engineQueryClass, typeAtom, "sprite", 0},
        {texture, engineQueryClass, typeAtom, "texture", 0},
        {record, engineQueryClass, typeAtom, "", 0},
        {sprite, engineQueryOwner, typeReference, nullptr, kindSprite * 100},
        {texture, engineQueryOwner, typeReference, nullptr, 0},
        {sprite, 2, typeNone, nullptr, 0},
        {stale, engineQueryClass, typeNone, nullptr, 0},
        {stale, engineQueryOwner, typeNone, nullptr, 0},
        {0, engineQueryName, typeNone, nullptr, 0},
    };
    for (const Case& c : cases) {
        Value v = engineObjectQuery(c.handle, c.query);
        EXPECT_EQ(v.type, c.type) << c.query;
        if (c.type == typeAtom) {
            EXPECT_STREQ(atomName(*valueAtomCell(v)), c.atom);
        }
        if (c.type == typeReference) {
            EXPECT_EQ(*valueHandleCell(v), c.owner);
        }
    }
    for (uint32_t h : {factory, sprite, texture, record}) {
        void* object = objectTableGet(h);
        objectTableRemove(h);
        memFree(object);
    }
    memFree(staleObject);
}

TEST_F(EngineObjects, OwnerIsStoredOnlyForBodiesSpritesAndLayers) {
    struct Case {
        int32_t kind;
        bool stored;
    } cases[] = {{kindPhysics, true}, {kindSprite, true}, {kindLayer, true},
                 {kindTexture, false}, {kindFx, false}, {kindFactoryHandle, false}};
    for (const Case& c : cases) {
        ownerSetKind = 0;
        uint32_t h = make(c.kind);
        engineObjectSetOwner(h, 77);
        EXPECT_EQ(ownerSetKind == c.kind, c.stored) << c.kind;
        void* object = objectTableGet(h);
        objectTableRemove(h);
        memFree(object);
    }
    engineObjectSetOwner(0, 77);
}

}  // namespace
