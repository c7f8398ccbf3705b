// free, clear, copy and the members-by-position built-ins, over a stand-in
// object layer that records what it is asked.
#include <climits>
#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "core/memory.h"
#include "script/builtins_array.h"
#include "script/engine_kinds.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

struct FakeObjects {
    std::string log;
    // Give objectTableAdd three distinct addresses to register; the values in them are not used.
    int slots[3];
    uint32_t handles[3];  // o0 has members, o1 and o2 have none
    VariableSet members;
    Value onDelete;  // cleared when o0 is asked to go, as a script might
};
FakeObjects fake;

// Turns a handle into a fixed label, so expected logs don't depend on the numbers the object table
// hands out.
std::string nameOf(uint32_t h) {
    for (int i = 0; i < 3; i++)
        if (fake.handles[i] == h) return "o" + std::to_string(i);
    return h == testObjects.heroHandle ? "hero" : "?";
}

void fakeRequestDelete(uint32_t h) {
    fake.log += "del " + nameOf(h) + ";";
    // The payload test keeps this idle in tests that leave onDelete at the empty value SetUp gives
    // it.
    if (h == fake.handles[0] && fake.onDelete.payload) valueClear(fake.onDelete);
}
void fakeAssignMembers(uint32_t to, uint32_t from) { fake.log += nameOf(to) + "<" + nameOf(from) + ";"; }
VariableSet* fakeMemberSet(uint32_t h) { return h == fake.handles[0] ? &fake.members : nullptr; }
// Logs the request for whichever object is named, but adds a member to o0 alone, the one with a
// set. Finding "Native" among the names afterwards shows that native members were declared after
// the old ones were dropped.
void fakeDeclareNative(uint32_t h) {
    fake.log += "native " + nameOf(h) + ";";
    if (h == fake.handles[0]) variableSetAdd(&fake.members, atomIntern("Native"), typeInteger);
}
void fakeSetPositional(uint32_t h, bool on) { fake.log += std::string(on ? "pos+ " : "pos- ") + nameOf(h) + ";"; }
// The index counts from 0 while scripts count from 1, so position 2 is logged as 1. Returning the
// index lets a test see that the built-in passes this result on.
Value fakeDeclareAt(uint32_t h, int32_t index, uint32_t type) {
    fake.log += "decl " + nameOf(h) + " " + std::to_string(index) + " " + std::to_string(type) + ";";
    return tempInteger(index);
}

class ObjectBuiltins : public ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        fake.log.clear();
        fake.onDelete = Value{};
        for (int i = 0; i < 3; i++) fake.handles[i] = objectTableAdd(&fake.slots[i]);
        variableSetInit(&fake.members);
        variableSetAdd(&fake.members, atomIntern("a"), typeInteger);
        objectServices.requestDelete = fakeRequestDelete;
        objectServices.assignMembers = fakeAssignMembers;
        objectServices.members = fakeMemberSet;
        objectServices.declareNativeMembers = fakeDeclareNative;
        objectServices.setPositional = fakeSetPositional;
        objectServices.memberDeclareAt = fakeDeclareAt;
    }
    // Undoes SetUp in reverse: the member set and handles go before the base fixture is taken
    // down.
    void TearDown() override {
        variableSetRelease(&fake.members);
        for (uint32_t h : fake.handles) objectTableRemove(h);
        ValueTest::TearDown();
    }
    Value ref(int i) { return tempHandle(typeReference, fake.handles[i]); }
    Value refs(std::initializer_list<uint32_t> hs) { return tempHandles(typeReferences, hs); }
    // Puts a comma after every name, unnamed members included, so "a,,speed," reads as three
    // members with the second unnamed.
    std::string names() {
        std::string out;
        for (int32_t i = 0; i < fake.members.names.count; i++) out += std::string(atomName(fake.members.names.data[i])) + ",";
        return out;
    }
};

TEST_F(ObjectBuiltins, FreeAsksEachLiveObject) {
    uint32_t* h = fake.handles;
    struct Row {
        const char* label;
        std::vector<Value> args;
        const char* want;
    } rows[] = {
        {"one reference", {ref(0)}, "del o0;"},
        {"several, nulls and stale handles skipped",
         {refs({h[1], 0, staleHandle(), h[2]}), tempHandle(typeReference, 0), ref(0)}, "del o1;del o2;del o0;"},
        {"other types ignored", {tempInt(1), tempAtom("hero"), tempInts({int32_t(h[0])})}, ""},
        {"nothing", {}, ""},
    };
    // The type of an argument decides, not its number: the integer array in the third row holds
    // o0's own handle, yet nothing is deleted. The call record is filled by hand because the
    // argument count varies by row.
    for (const Row& row : rows) {
        fake.log.clear();
        CallRecord record{};
        SharedArray<Value>* args = tempValueArray(int32_t(row.args.size()));
        for (size_t i = 0; i < row.args.size(); i++) args->data[i] = row.args[i];
        record.args = *args;
        builtinFree(&record);
        EXPECT_EQ(fake.log, row.want) << row.label;
        EXPECT_EQ(record.resultType, typeNone) << row.label;
    }
}

// The walked array is held: a deletion that empties the caller's variable
// does not cut the walk short or free the block under it.
TEST_F(ObjectBuiltins, FreeHoldsTheArrayItWalks) {
    Value list = globalCopy("list", refs({fake.handles[0], fake.handles[1], fake.handles[2]}));
    // Deleting o0, the first element, clears the caller's variable while two handles are still to
    // be visited.
    fake.onDelete = list;
    builtinRun(builtinFree, {list});
    EXPECT_EQ(fake.log, "del o0;del o1;del o2;");
    // Confirms that the variable really was emptied during the walk, without which the log above
    // would prove little.
    EXPECT_EQ(renderValue(list), "[]");
}

// Engine objects are destroyed by kind once; every later use of the
// handle, in the same call or after it, finds nothing.
TEST_F(ObjectBuiltins, FreeDestroysEngineObjectsOnce) {
    void* prop = memAllocDefault(16);
    // The kind tag on the block is what destruction by kind goes by.
    memSetKind(prop, kindProp);
    uint32_t handle = objectTableAdd(prop);
    Value inst = tempHandle(typeInstance, handle);
    // The handle appears three times in one call: twice in the array, around a null, and once
    // alone.
    builtinRun(builtinFree, {tempHandles(typeInstances, {handle, 0, handle}), inst});
    EXPECT_EQ(objectTableGet(handle), nullptr);
    builtinRun(builtinFree, {inst});
    EXPECT_EQ(objectTableGet(handle), nullptr);
}

// Members go first, then the native ones are declared and positional access is switched off. In
// the other order "Native" would be lost with "a" and "b". An object without a member set, o1,
// still gets both requests, while the null and the integer are passed over.
TEST_F(ObjectBuiltins, ClearResetsMembers) {
    variableSetAdd(&fake.members, atomIntern("b"), typeFloats);
    builtinRun(builtinClear, {refs({fake.handles[0], 0, fake.handles[1]}), tempInt(3)});
    EXPECT_EQ(fake.log, "native o0;pos- o0;native o1;pos- o1;");
    EXPECT_EQ(names(), "Native,");
    fake.log.clear();
    builtinRun(builtinClear, {tempHandle(typeReference, staleHandle())});
    EXPECT_EQ(fake.log, "");
}

// Destination i takes source i modulo the source count, and a null source uses up its turn. With
// sources o2 and null, o0 takes o2, o1 meets the null and is skipped, and o2 starts over with o2.
// If nulls were removed first, o1 would be copied to as well. An empty source list copies nothing.
TEST_F(ObjectBuiltins, CopyCyclesThroughTheSources) {
    uint32_t* h = fake.handles;
    struct Row {
        const char* label;
        Value to, from;
        const char* want;
    } rows[] = {
        {"sources repeat, nulls skipped", refs({h[0], h[1], h[2]}), refs({h[2], 0}), "o0<o2;o2<o2;"},
        {"single objects", ref(1), ref(0), "o1<o0;"},
        {"atoms name static instances", tempAtom("hero"), ref(0), "hero<o0;"},
        {"no sources", refs({h[0]}), refs({}), ""},
        {"stale destination", tempHandle(typeReference, staleHandle()), ref(0), ""},
    };
    for (const Row& row : rows) {
        fake.log.clear();
        EXPECT_EQ(builtinRun(builtinCopy, {row.to, row.from}), "none") << row.label;
        EXPECT_EQ(fake.log, row.want) << row.label;
    }
    fake.log.clear();
    // With no source argument there is nothing to copy from.
    builtinRun(builtinCopy, {ref(0)});
    EXPECT_EQ(fake.log, "");
}

TEST_F(ObjectBuiltins, MemberNames) {
    // Naming position 3 of a one-member set fills the gap with an unnamed member at position 2.
    EXPECT_EQ(builtinRun(builtinMemberName, {ref(0), tempInt(3), tempAtom("speed")}), "none");
    EXPECT_EQ(names(), "a,,speed,");
    // Values grow together with names, so an index is valid in both.
    EXPECT_EQ(fake.members.values.count, 3);
    EXPECT_EQ(fake.log, "pos+ o0;");
    // The calls run while the table is being built, after the naming above and before the renames
    // below. Position 9 still reads as an empty name, but INT_MAX is beyond the accepted range and
    // gives no result, like position 0.
    struct Row {
        const char* label;
        std::string got;
        const char* want;
    } rows[] = {
        {"read back", builtinRun(builtinMemberName, {ref(0), tempInt(3)}), "'speed'"},
        {"position 1 by default", builtinRun(builtinMemberName, {ref(0)}), "'a'"},
        {"past the members", builtinRun(builtinMemberName, {ref(0), tempInt(9)}), "''"},
        {"far past the members", builtinRun(builtinMemberName, {ref(0), tempInt(INT_MAX)}), "none"},
        {"position 0", builtinRun(builtinMemberName, {ref(0), tempInt(0)}), "none"},
        {"no member set", builtinRun(builtinMemberName, {ref(1), tempInt(1)}), "''"},
        {"null object", builtinRun(builtinMemberName, {tempHandle(typeReference, 0), tempInt(1)}), "none"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.label;
    builtinRun(builtinMemberName, {ref(0), tempInt(1), tempAtom("first")});
    // A position beyond the limit must leave the set as it was instead of growing it.
    builtinRun(builtinMemberName, {ref(0), tempInt(INT_MAX), tempAtom("huge")});
    EXPECT_EQ(names(), "first,,speed,");
}

// Positions 2 to 3 of a set are declared as indexes 1 and 2. Bounds below 1 are raised, so -5 to 0
// becomes the single index 0, whereas a single declaration at position 0 is refused before
// anything is logged. A backwards or oversized range switches positional access on but declares
// nothing, and an unknown type name arrives as type 0.
TEST_F(ObjectBuiltins, DeclaringByPosition) {
    struct Row {
        const char* label;
        BuiltinHandler handler;
        // Arguments after the object; the loop puts o0 in front of them.
        std::vector<Value> rest;
        const char* result;
        const char* log;
    } rows[] = {
        {"declare", builtinMemberDeclare, {tempInt(2), tempAtom("FLOATS")}, "1", "pos+ o0;decl o0 1 9;"},
        {"declare alias type", builtinMemberDeclare, {tempInt(1), tempAtom("CLONE")}, "0", "pos+ o0;decl o0 0 5;"},
        {"declare unknown type", builtinMemberDeclare, {tempInt(1), tempAtom("NOPE")}, "0", "pos+ o0;decl o0 0 0;"},
        {"declare default position", builtinMemberDeclare, {}, "0", "pos+ o0;decl o0 0 0;"},
        {"declare position 0", builtinMemberDeclare, {tempInt(0), tempAtom("INTEGER")}, "none", ""},
        {"declare set", builtinMemberDeclareSet, {tempInt(2), tempInt(3), tempAtom("ATOM")}, "none",
         "pos+ o0;decl o0 1 4;decl o0 2 4;"},
        {"declare set raised to 1", builtinMemberDeclareSet, {tempInt(-5), tempInt(0), tempAtom("ATOM")}, "none",
         "pos+ o0;decl o0 0 4;"},
        {"declare set backwards", builtinMemberDeclareSet, {tempInt(3), tempInt(2)}, "none", "pos+ o0;"},
        {"declare set past the limit", builtinMemberDeclareSet, {tempInt(1), tempInt(INT_MAX)}, "none", "pos+ o0;"},
        {"resize up", builtinMemberResize, {tempInt(3)}, "none", "pos+ o0;"},
        {"resize to nothing", builtinMemberResize, {tempInt(0)}, "none", "native o0;pos- o0;"},
        {"resize past the limit", builtinMemberResize, {tempInt(INT_MAX)}, "none", ""},
    };
    for (const Row& row : rows) {
        fake.log.clear();
        CallRecord record{};
        SharedArray<Value>* args = tempValueArray(int32_t(row.rest.size()) + 1);
        args->data[0] = ref(0);
        for (size_t i = 0; i < row.rest.size(); i++) args->data[i + 1] = row.rest[i];
        record.args = *args;
        row.handler(&record);
        // A handler that sets no result leaves the zeroed record, which renders as "none".
        EXPECT_EQ(renderValue(Value{record.resultType, record.result}), row.result) << row.label;
        EXPECT_EQ(fake.log, row.log) << row.label;
    }
    // Starts from the lone "Native" left by the resize to nothing in the table. Growing to 3 adds
    // two unnamed members, and shrinking to 1 takes them off the end again.
    builtinRun(builtinMemberResize, {ref(0), tempInt(3)});
    EXPECT_EQ(names(), "Native,,,");
    builtinRun(builtinMemberResize, {ref(0), tempInt(1)});
    EXPECT_EQ(names(), "Native,");
    fake.log.clear();
    // Null and stale handles are turned away before any service is asked, even for a resize to 0,
    // which on a live object would clear it.
    builtinRun(builtinMemberDeclare, {tempHandle(typeReference, 0), tempInt(1), tempAtom("INTEGER")});
    builtinRun(builtinMemberResize, {tempHandle(typeReference, staleHandle()), tempInt(0)});
    EXPECT_EQ(fake.log, "");
}

}  // namespace
