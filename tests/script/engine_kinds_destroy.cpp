/*
 * Replaces the engine's per-kind operations with fakes and checks how deletion, queries and owner
 * changes are routed by the kind stored on an object's block. Each test puts small tagged blocks
 * in the object table, calls the engine entry points by handle, and then reads what the fakes left
 * in the shared trail and ownerSetKind. Live block counts show whether memory was really returned.
 * Since that state is global, it has to be cleared before each step that is measured.
 */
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

// Each fake operation notes its name; the ones whose contract frees the block do.
std::string trail;
// Names are joined with commas, so a teardown that ran twice would read "brushFree,brushFree" and
// not pass for a single call.
void note(const char* what) { trail += trail.empty() ? what : std::string(",") + what; }
// Registered as a release operation, not a destroy one: it leaves the block allocated, which is
// why a deleted texture keeps its handle.
void dropPixels(void*) { note("dropPixels"); }
void brushFree(void* o) { note("brushFree"); memFree(o); }
void areaFree(void* o) { note("areaFree"); memFree(o); }
void physicsDestroy(void* o) { note("physicsDestroy"); memFree(o); }
void fxDestroy(void* o) { note("fxDestroy"); memFree(o); }
void spriteDestroy(void* o) { note("spriteDestroy"); memFree(o); }
void layerDestroy(void* o) { note("layerDestroy"); memFree(o); }
void animationDestroy(void* o) { note("animationDestroy"); memFree(o); }
void puppetDestroy(void* o) { note("puppetDestroy"); memFree(o); }
Atom factoryName(void*) { return atomIntern("crate"); }
// Zero means that no owner operation has run since the last reset.
int32_t ownerSetKind = 0;
uint32_t ownerSetTo = 0;
// The answer is derived from the kind, so a query that reached another kind's operation would
// return a different number.
template <int32_t Kind>
uint32_t ownerOf(void*) { return uint32_t(Kind) * 100; }
template <int32_t Kind>
void setOwner(void*, uint32_t owner) {
    ownerSetKind = Kind;
    ownerSetTo = owner;
}

class EngineObjects : public ::testing::Test {
protected:
    // Matrix and prop get no operation on purpose, so that the tests cover blocks that are freed
    // without one. The trail is cleared last, so nothing noted during setup reaches a test.
    void SetUp() override {
        engineKindSetOps(kindTexture, {.release = dropPixels});
        engineKindSetOps(kindBrush, {.destroy = brushFree});
        engineKindSetOps(kindArea, {.destroy = areaFree});
        engineKindSetOps(kindPhysics, {.destroy = physicsDestroy, .owner = ownerOf<kindPhysics>,
                                       .setOwner = setOwner<kindPhysics>});
        engineKindSetOps(kindFx, {.destroy = fxDestroy});
        engineKindSetOps(kindSprite, {.destroy = spriteDestroy, .owner = ownerOf<kindSprite>,
                                      .setOwner = setOwner<kindSprite>});
        engineKindSetOps(kindLayer, {.destroy = layerDestroy, .owner = ownerOf<kindLayer>,
                                     .setOwner = setOwner<kindLayer>});
        engineKindSetOps(kindAnimation, {.destroy = animationDestroy});
        engineKindSetOps(kindPuppet, {.destroy = puppetDestroy});
        engineKindSetOps(kindFactoryHandle, {.name = factoryName});
        builtinLookup(0);
        valueSystemInit();
        trail.clear();
    }
    // Drops the fakes, which would otherwise stay registered for tests outside this fixture.
    void TearDown() override { engineKindOpsReset(); }
    // The block carries only a kind and no real object data, so it suits the fakes but not code
    // that reads an object's fields. The caller has to free whatever the engine does not.
    static uint32_t make(int32_t kind) {
        void* object = memAllocDefault(16);
        memSetKind(object, kind);
        return objectTableAdd(object);
    }
};

TEST_F(EngineObjects, DestroyByKindRunsTheKindsTeardown) {
    // A destroyed object's block is freed exactly once, by its kind's
    // operation or as a plain block, and its handle reads null from then on.
    struct Case {
        int32_t kind;
        const char* trail;
        bool destroyed;
    } cases[] = {
        {kindTexture, "dropPixels", false},
        {kindBrush, "brushFree", true},
        {kindMatrix, "", true},
        {kindArea, "areaFree", true},
        {kindProp, "", true},
        {kindPhysics, "physicsDestroy", true},
        {kindFx, "fxDestroy", true},
        {kindSprite, "spriteDestroy", true},
        {kindLayer, "layerDestroy", true},
        {kindAnimation, "animationDestroy", true},
        {kindPuppet, "puppetDestroy", true},
        {kindMenu, "", false},
        {kindConsole, "", false},
        {kindAnimator, "", false},
        {kindFactoryHandle, "", false},
        {44, "", false},
    };
    for (const Case& c : cases) {
        trail.clear();
        uint32_t h = make(c.kind);
        // The pointer is fetched before the delete, because a handle that survives must still be
        // cleaned up below and one that does not will read null.
        void* object = objectTableGet(h);
        // Counted after make, so the difference below measures the delete alone: 1 for a freed
        // block, 0 for one left in place.
        int32_t live = memLiveBlockCount();
        engineObjectDelete(h);
        EXPECT_EQ(trail, c.trail) << c.kind;
        EXPECT_EQ(objectTableGet(h) == nullptr, c.destroyed) << c.kind;
        EXPECT_EQ(live - memLiveBlockCount(), c.destroyed ? 1 : 0) << c.kind;
        // Kinds that refuse deletion keep both table entry and block, so the test removes them
        // itself to leave nothing for the next case.
        if (!c.destroyed) {
            objectTableRemove(h);
            memFree(object);
        }
    }
}

TEST_F(EngineObjects, DataRecordsAreFreedWithEverythingTheyOwn) {
    // Taken before recordNew, so the final comparison covers every block the record brought with
    // it, not just the record's own.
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
    // Forgets the first, legitimate teardown; from here on, any name in the trail means a stale or
    // null handle reached an operation.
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
    // Once the entry is removed the handle no longer leads to the block, so the pointer is kept
    // for the memFree at the end.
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
    // A missing operation and a missing object answer differently: a texture without an owner
    // operation gives a REFERENCE of 0, while a stale handle gives no value at all. A sprite
    // without a name operation also gives none.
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
    // The blocks are freed directly, not through engineObjectDelete: the one tagged kindDataRecord
    // is a bare 16-byte block with no record in it.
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
        // When nothing is stored, ownerSetKind stays 0 and differs from the case's nonzero kind,
        // so the comparison is false as expected.
        EXPECT_EQ(ownerSetKind == c.kind, c.stored) << c.kind;
        void* object = objectTableGet(h);
        objectTableRemove(h);
        memFree(object);
    }
    engineObjectSetOwner(0, 77);
}

}  // namespace
