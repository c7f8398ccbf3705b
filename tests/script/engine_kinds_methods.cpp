/*
 * Checks the method tables, which hold each kind's method names and handlers in one contiguous
 * range, and the dispatch that finds a handler by object kind and name. Dispatch tests fill the
 * tables from a fake provider whose handlers write to the global called, so a test can see which
 * one ran and on which object. The call record keeps a cached word between calls, with the kind in
 * the upper 16 bits and the offset in that kind's range below. Tests reset called before each
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/method_tables.h"

namespace {

// The default method of -1 means that no handler ran, since the fake handlers use only 0 and 1.
struct Called {
    int kind = 0;
    int method = -1;
    void* object = nullptr;
};
Called called;

// Each pair of arguments gives a separate function, so a plain handler pointer carries its own
// kind and method number without further data.
template <int Kind, int Method>
void recordCall(void* object, CallRecord*) {
    called = Called{Kind, Method, object};
}

// Gives handlers for a few names only and null for the others. objClass, clear and objName are
// each shared by two kinds, so finding the right name under the wrong kind shows up in called.
MethodHandler testMethods(int32_t kind, const char* name) {
    std::string n = name;
    if (kind == kindSprite && n == "objClass") return recordCall<kindSprite, 0>;
    if (kind == kindSprite && n == "clear") return recordCall<kindSprite, 1>;
    if (kind == kindLayer && n == "objClass") return recordCall<kindLayer, 0>;
    if (kind == kindLayer && n == "clear") return recordCall<kindLayer, 1>;
    if (kind == kindTexture && n == "objName") return recordCall<kindTexture, 0>;
    if (kind == kindAnimation && n == "objName") return recordCall<kindAnimation, 0>;
    return nullptr;
}

class MethodDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        static const ScriptProvider provider = {"test", nullptr, testMethods};
        // The provider is needed only while the tables are built. They keep the handlers they were
        // given, so dispatch still reaches recordCall after the provider is removed.
        scriptProviderAdd(&provider);
        methodTablesRegister();
        scriptProviderRemove(&provider);
        called = Called{};
    }
    void TearDown() override {
        for (auto [handle, object] : made) {
            // Some tests have already removed a handle by this point, so this relies on a second
            // removal doing nothing.
            objectTableRemove(handle);
            memFree(object);
        }
        // Builds the tables again without the fake provider, so its handlers do not remain for
        // later tests.
        methodTablesRegister();
    }
    uint32_t make(int32_t kind) {
        void* object = memAllocDefault(16);
        memSetKind(object, kind);
        uint32_t h = objectTableAdd(object);
        made.push_back({h, object});
        return h;
    }
    // Both halves are kept because a stale handle can no longer be turned into the pointer that
    // has to be freed.
    std::vector<std::pair<uint32_t, void*>> made;
};

TEST(MethodTables, EveryKindHasItsNamesInOrder) {
    builtinLookup(0);
    methodTablesRegister();
    struct Case {
        int32_t kind;
        int32_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {kindFx, 22, "objClass", "insertParticles"},   {kindAnimation, 25, "objName", "addInt"},
        {kindAnimator, 16, "objClass", "setAni"},       {kindTexture, 31, "objName", "alphaMultiply"},
        {kindMatrix, 48, "objClass", "getCol"},         {kindMenu, 6, "objClass", "itemSetMenu"},
        {kindSprite, 64, "partFXs", "copyOver"},        {kindLayer, 24, "objClass", "clear"},
        {kindPhysics, 15, "objClass", "terminate"},     {kindPuppet, 66, "addJointPair", "render"},
        {kindProp, 1, "objClass", "objClass"},          {kindConsole, 33, "buffer_height", "resize_buffer"},
        {kindFactoryHandle, 4, "new", "objClass"},      {kindBrush, 0, nullptr, nullptr},
        {kindDataRecord, 0, nullptr, nullptr},
    };
    // Each kind's range opens with its original names; a method added since
    // follows them at the end of its kind's list.
    const MethodRegistry& r = methodRegistry;
    // Running start of the next range. If fx has exactly 22 names, animation must start at 22, and
    // with its 25 names animator must start at 47.
    int32_t expectedFirst = 0;
    for (const Case& c : cases) {
        int32_t first = r.methodFirst[c.kind];
        int32_t count = r.methodEnd[c.kind] - first;
        // Kinds without methods take no space, so the running start does not move.
        if (c.count == 0) {
            EXPECT_EQ(count, 0) << c.kind;
            continue;
        }
        // A lower bound, so methods may be appended; the last original name is still looked up at
        // first + c.count - 1, which fails if one is inserted before it.
        EXPECT_GE(count, c.count) << c.kind;
        EXPECT_EQ(first, expectedFirst) << c.kind;  // ranges follow one another in this order
        expectedFirst += count;
        EXPECT_STREQ(atomName(r.methodNames[size_t(first)]), c.first);
        EXPECT_STREQ(atomName(r.methodNames[size_t(first + c.count - 1)]), c.last);
    }
    // No names may lie outside the ranges just added up.
    EXPECT_EQ(r.methodNames.size(), size_t(expectedFirst));
    // In these two kinds objClass is not the first name, so offset 0 cannot be taken for it.
    EXPECT_STREQ(atomName(r.methodNames[size_t(r.methodFirst[kindSprite] + 4)]), "objClass");
    EXPECT_STREQ(atomName(r.methodNames[size_t(r.methodFirst[kindPuppet] + 1)]), "objClass");
    for (MethodHandler h : r.methodHandlers) EXPECT_NE(h, nullptr);
}

TEST(MethodTables, KindClassNames) {
    builtinLookup(0);
    struct Case {
        int32_t kind;
        const char* name;
    } cases[] = {
        {kindTexture, "texture"}, {kindBrush, "brush"},       {kindMatrix, "matrix"},
        {kindMenu, "menu"},       {kindConsole, "console"},   {kindPhysics, "physics"},
        {kindFx, "fx"},           {kindSprite, "sprite"},     {kindLayer, "layer"},
        {kindAnimation, "animation"}, {kindAnimator, "animator"}, {kindPuppet, "puppet"},
        {kindProp, "prop"},       {kindFactoryHandle, "factory"}, {kindDataRecord, ""},
        {0, ""},                  {4, ""},                    {63, ""},
    };
    // A kind without a class name gives the empty text, including kind 0 and the numbers 4 and 63.
    for (const Case& c : cases) EXPECT_STREQ(atomName(engineKinds.kindClassNames[c.kind]), c.name) << c.kind;
}

TEST_F(MethodDispatch, OneSiteFollowsItsObjectAcrossKinds) {
    uint32_t sprite = make(kindSprite);
    uint32_t layer = make(kindLayer);
    uint32_t texture = make(kindTexture);
    uint32_t animation = make(kindAnimation);
    // One record serves all the steps, so each call starts with the word the previous kind left
    // behind.
    CallRecord record{};
    struct Step {
        uint32_t handle;
        const char* name;
        int kind;
    } steps[] = {
        {sprite, "objClass", kindSprite},  {layer, "objClass", kindLayer},
        {sprite, "objClass", kindSprite},  {texture, "objName", kindTexture},
        {animation, "objName", kindAnimation}, {texture, "objName", kindTexture},
        {layer, "objClass", kindLayer},
    };
    for (const Step& s : steps) {
        called = Called{};
        methodCall(s.handle, atomIntern(s.name), &record);
        EXPECT_EQ(called.kind, s.kind);
        EXPECT_EQ(called.method, 0);
        EXPECT_EQ(called.object, objectTableGet(s.handle));
        // The upper half must follow the current object, which shows that the word was replaced
        // when the kind changed.
        EXPECT_EQ(record.siteCache >> 16, s.kind);
    }
    // Textures have objName, not objClass: the layer's cached objClass does not leak over.
    called = Called{};
    methodCall(texture, atomIntern("objClass"), &record);
    EXPECT_EQ(called.method, -1);
}

TEST_F(MethodDispatch, CachedWordsAreCheckedBeforeUse) {
    uint32_t sprite = make(kindSprite);
    Atom clear = atomIntern("clear");
    // Found by search, so the test holds wherever clear stands in the list; the loop ends only
    // because sprites have that name.
    int32_t clearOffset = 0;
    const MethodRegistry& r = methodRegistry;
    while (r.methodNames[size_t(r.methodFirst[kindSprite] + clearOffset)] != clear) clearOffset++;
    // Words a call site may hold: branch indices, eval links with bit 31,
    // offsets past the kind's range, another method of the same kind.
    int32_t words[] = {0, 5, int32_t(0x80000003u), (kindSprite << 16) | 0xffff,
                       (kindSprite << 16) | 64, (kindSprite << 16) | 4, (kindLayer << 16) | clearOffset,
                       -1};
    // A matching kind and a valid offset are not enough: sprite offset 4 is objClass, so the name
    // there must be compared as well. The layer word has the right offset under the wrong kind,
    // and 0 and 5 carry kind 0.
    for (int32_t word : words) {
        CallRecord record{};
        record.siteCache = word;
        called = Called{};
        methodCall(sprite, clear, &record);
        EXPECT_EQ(called.kind, kindSprite) << word;
        EXPECT_EQ(called.method, 1) << word;
        // A rejected word is also replaced by the right one, ready for the next call from that
        // site.
        EXPECT_EQ(record.siteCache, (kindSprite << 16) | clearOffset) << word;
    }
}

TEST_F(MethodDispatch, NothingAnswersForNullStaleUnknownOrOutOfRange) {
    uint32_t sprite = make(kindSprite);
    uint32_t stale = make(kindSprite);
    objectTableRemove(stale);
    // The tag is set directly on the block, so dispatch meets a kind number above the 63 checked
    // in KindClassNames and must reject it before indexing by it.
    uint32_t farKind = make(70);
    uint32_t noKind = make(0);
    uint32_t brush = make(kindBrush);
    struct Case {
        uint32_t handle;
        const char* name;
    } cases[] = {
        {0, "objClass"},     {stale, "objClass"}, {farKind, "objClass"}, {noKind, "objClass"},
        {brush, "objClass"}, {sprite, "noSuchMethod"}, {sprite + 0x400000u, "objClass"},
    };
    // Brush is a known kind with an empty range. The last handle differs from the live sprite's
    // only from bit 22 upward, so it must not be accepted as that sprite.
    for (const Case& c : cases) {
        CallRecord record{};
        // An arbitrary nonzero word, so that a failed lookup writing to the cache would be
        // noticed.
        record.siteCache = 1234;
        called = Called{};
        methodCall(c.handle, atomIntern(c.name), &record);
        EXPECT_EQ(called.method, -1) << c.name;
        EXPECT_EQ(record.resultType, typeNone);
        EXPECT_EQ(record.siteCache, 1234);
    }
}

}  // namespace
