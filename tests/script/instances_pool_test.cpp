// Objects whose records, member blocks and arenas come back from the free
// lists: what a destroyed object held never shows through in the next one.
#include "core/object_census.h"
#include "core/object_table.h"
#include "object_test_support.h"
#include "script/conversions.h"
#include "script/temporaries.h"

namespace {

using namespace objtest;

class InstancePools : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        build(R"(
BEGIN object node
  INTEGER V = 3
  FLOAT X = 0.5
  REFERENCE Next =
END
BEGIN object wide
  VECTOR P = |1 2 3 4|
  ATOM Tag = hello
  INTEGERS Path = 1 2 3
  INTEGER N = 9
END
BEGIN object flat
  ATOM Tag = hi
  VECTOR P = |5 6 7 8|
  INSTANCE I =
  REFERENCE Home =
  FLOAT F = 2.5
END
BEGIN object big
  VECTOR A = |1 1 1 1|
  VECTOR B = |2 2 2 2|
  VECTOR C = |3 3 3 3|
  VECTOR D = |4 4 4 4|
  INTEGER E = 5
END
)");
    }
    void dropAll(const std::vector<ScriptObject*>& objects) {
        for (ScriptObject* o : objects) instanceDelete(o);
        instancePurge();
    }
};

void setInts(Value v, std::initializer_list<int32_t> xs) {
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (int32_t x : xs) a->data[i++] = x;
}

void scribble(ScriptObject* o) {
    for (int32_t i = 0; i < variableSetCount(&o->members); i++) {
        Value v = variableSetValueAt(&o->members, i);
        if (v.type == typeInteger) *valueIntegerCell(v) = -77;
        if (v.type == typeFloat) *valueFloatCell(v) = -7.5f;
        if (v.type == typeVector) *valueVectorCell(v) = Vector4{9, 9, 9, 9};
        if (v.type == typeAtom) *valueAtomCell(v) = A("stale");
        if (v.type == typeIntegers) setInts(v, {5, 5});
        if (v.type == typeReference) *valueHandleCell(v) = o->handle;
    }
}

// Rounds of classes made, scribbled on and purged: each round's objects
// start from their class's defaults, the old handles read null, and nothing
// stays behind on the live-block list.
TEST_F(InstancePools, ReusedBlocksStartFromTheClassDefaults) {
    int32_t blocksBefore = -1;
    std::vector<uint32_t> oldHandles;
    for (int round = 0; round < 3; round++) {
        std::vector<ScriptObject*> made;
        const char* classes[] = {"node", "wide", "node", "flat", "big"};
        for (int k = 0; k < 20; k++) made.push_back(instanceCreate(A(classes[k % 5]), true));
        for (ScriptObject* o : made) {
            ASSERT_NE(o, nullptr);
            if (o->scriptClass->name == A("flat")) {
                EXPECT_EQ(memberNames(o), "Tag P I Home F");
                EXPECT_EQ(memberText(o, "Tag"), "'hi'");
                EXPECT_EQ(memberText(o, "P"), "(5 6 7 8)");
                EXPECT_EQ(memberText(o, "I"), "null");
                EXPECT_EQ(memberText(o, "Home"), "null");
                EXPECT_EQ(memberText(o, "F"), "2.5f");
            } else if (o->scriptClass->name == A("big")) {
                EXPECT_EQ(memberNames(o), "A B C D E");
                EXPECT_EQ(memberText(o, "D"), "(4 4 4 4)");
                EXPECT_EQ(memberText(o, "E"), "5");
            } else if (o->scriptClass->name == A("node")) {
                EXPECT_EQ(memberNames(o), "V X Next");
                EXPECT_EQ(memberText(o, "V"), "3");
                EXPECT_EQ(memberText(o, "X"), "0.5f");
                EXPECT_EQ(memberText(o, "Next"), "null");
            } else {
                EXPECT_EQ(memberNames(o), "P Tag Path N");
                EXPECT_EQ(memberText(o, "P"), "(1 2 3 4)");
                EXPECT_EQ(memberText(o, "Tag"), "'hello'");
                EXPECT_EQ(memberText(o, "Path"), "[1 2 3]");
                EXPECT_EQ(memberText(o, "N"), "9");
            }
        }
        for (uint32_t h : oldHandles) EXPECT_EQ(scriptObjectGet(h), nullptr);
        oldHandles.clear();
        for (ScriptObject* o : made) {
            scribble(o);
            oldHandles.push_back(o->handle);
        }
        // Links between the objects of a round go with them.
        memberSetReference(made[1], A("Next"), made[2]->handle);
        dropAll(made);
        tempReset();
        if (blocksBefore < 0) blocksBefore = memLiveBlockCount();
        EXPECT_EQ(memLiveBlockCount(), blocksBefore) << round;
    }
}

// A pooled object that grows members at run time, renames one in place and
// is written over keeps all of it to itself: the class and the other objects
// of the class still have their names and defaults.
TEST_F(InstancePools, MembersAddedOrRenamedStayWithTheirObject) {
    ScriptObject* warm = instanceCreate(A("node"), true);
    dropAll({warm});
    ScriptObject* a = instanceCreate(A("node"), true);
    ScriptObject* b = instanceCreate(A("node"), true);
    Value extra = memberDeclare(a, A("Extra"), typeIntegers);
    setInts(extra, {4, 5, 6});
    *valueIntegerCell(memberDeclare(a, A("Count"), typeInteger)) = 12;
    memberPlaceAt(a, 0, A("Renamed"));
    EXPECT_EQ(memberNames(a), "Renamed X Next Extra Count");
    EXPECT_EQ(memberText(a, "Extra"), "[4 5 6]");
    EXPECT_EQ(memberText(a, "Count"), "12");
    EXPECT_EQ(memberNames(b), "V X Next");
    EXPECT_EQ(memberText(b, "V"), "3");
    ScriptObject* c = instanceCreate(A("node"), true);
    EXPECT_EQ(memberNames(c), "V X Next");
    EXPECT_EQ(memberText(c, "Count"), "none");
    // Loading a positional block renames in place too.
    memberPlaceAt(c, 1, A("Y"));
    EXPECT_EQ(memberNames(c), "V Y Next");
    EXPECT_EQ(memberNames(b), "V X Next");
    dropAll({a, b, c});
    ScriptObject* d = instanceCreate(A("node"), true);
    EXPECT_EQ(memberNames(d), "V X Next");
    EXPECT_EQ(memberText(d, "V"), "3");
}

// A freed object's block waits on a free list, where the census does not
// look: the stale handles it held keep no retired slot from coming back.
TEST_F(InstancePools, ACensusGivesBackSlotsOnlyFreedBlocksNamed) {
    objectTableSetFirstGeneration(objectGenerationLimit - 1);  // one use a slot
    ScriptObject* holder = instanceCreate(A("node"), true);
    ScriptObject* held = instanceCreate(A("node"), true);
    uint32_t heldHandle = held->handle;
    memberSetReference(holder, A("Next"), heldHandle);
    instanceDelete(held);
    instancePurge();
    // The holder still names the retired slot: it stays retired.
    objectCensusRun();
    bool back = false;
    for (uint32_t i = 0, n = objectTable.count; i <= n; i++) {
        ScriptObject* o = instanceCreate(A("node"), true);
        back |= o && (o->handle & objectIndexMask) == (heldHandle & objectIndexMask);
    }
    EXPECT_FALSE(back);
    instancesClearAll();
    objectCensusRun();
    for (uint32_t i = 0, n = objectTable.count; i <= n && !back; i++) {
        ScriptObject* o = instanceCreate(A("node"), true);
        back |= o && (o->handle & objectIndexMask) == (heldHandle & objectIndexMask);
    }
    EXPECT_TRUE(back);
    objectTableSetFirstGeneration(1);
}

}  // namespace
