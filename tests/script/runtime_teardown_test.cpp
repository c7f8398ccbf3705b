// Teardown, reboot and shutdown: the events every live instance gets, the
// globals that hold references, the entry instance made anew.
#include "object_test_support.h"
#include "script/global_sets.h"
#include "script/runtime.h"
#include "script/variable_set.h"

namespace {

using namespace objtest;

class Lifecycle : public ObjectsTest {
protected:
    static Value global(const char* name, uint32_t type) { return variableSetAdd(&scriptGlobals, A(name), type); }
    static std::string events() {
        std::string s;
        for (const std::string& line : probeLog)
            if (line.rfind("free", 0) == 0 || line.rfind("new", 0) == 0) s += line + ";";
        return s;
    }
};

TEST_F(Lifecycle, TeardownTellsEveryLiveInstanceOnce) {
    build("BEGIN probe a\nEND\nBEGIN probe b\nEND\n");
    ScriptObject* a0 = instanceAtOrCreate(0, A("a"));
    auto* a1 = static_cast<ProbeObject*>(instanceCreate(A("a"), true));
    ScriptObject* b1 = instanceCreate(A("b"), true);
    ScriptObject* b2 = instanceCreate(A("b"), true);
    uint32_t handles[] = {a0->handle, a1->handle, b1->handle, b2->handle};
    instanceDelete(b1);  // already told, with the empty atom
    // A "free" branch that deletes an instance listed after it: that one
    // hears its free branches once, not again with "reboot".
    a1->onFree = [](ProbeObject*) { instanceDelete(instanceFindNoCreate(2, A("b"))); };
    probeLog.clear();

    runtimeTeardown(A("reboot"));
    EXPECT_EQ(events(), "free a#0 reboot;free a#1 reboot;free b#2 ;");
    for (uint32_t h : handles) EXPECT_EQ(scriptObjectGet(h), nullptr);
    EXPECT_EQ(runtimeMainInstance(), nullptr);
}

TEST_F(Lifecycle, TeardownClearsReferencesAmongTheGlobals) {
    build("BEGIN probe a\nEND\n");
    ScriptObject* a = instanceCreate(A("a"), true);
    Value ref = global("Ref", typeReference);
    *valueHandleCell(ref) = a->handle;
    Value refs = global("Refs", typeReferences);
    *arrayGrow(*valueTypedCell<uint32_t>(refs), 1) = a->handle;
    Value count = global("Count", typeInteger);
    *valueIntegerCell(count) = 5;
    // An ARRAY global holding a reference and a list of references in cells of its own.
    Value inner = variableSetAllocValue(&scriptGlobals, typeReference, 0);
    *valueHandleCell(inner) = a->handle;
    Value innerList = variableSetAllocValue(&scriptGlobals, typeReferences, 0);
    *arrayGrow(*valueTypedCell<uint32_t>(innerList), 1) = a->handle;
    Value bag = global("Bag", typeArray);
    valueArrayResizeFresh(valueValuesCell(bag), 3);
    valueValuesCell(bag)->data[0] = inner;
    valueValuesCell(bag)->data[1] = innerList;
    valueValuesCell(bag)->data[2] = count;

    runtimeTeardown(A("shutdown"));
    EXPECT_EQ(*valueHandleCell(ref), 0u);
    EXPECT_EQ(valueTypedCell<uint32_t>(refs)->count, 0);
    EXPECT_EQ(*valueHandleCell(inner), 0u);
    EXPECT_EQ(valueTypedCell<uint32_t>(innerList)->count, 0);
    EXPECT_EQ(*valueIntegerCell(count), 5);
}

TEST_F(Lifecycle, RebootMakesTheEntryInstanceAnew) {
    build("BEGIN probe GAME\nEND\nBEGIN probe crowd\nOBJECT Datatype = share\nEND\n");
    DataRecord* r = recordFromText("BEGIN global vars\nINTEGER Level = 9\nEND\nBEGIN global CONST\nINTEGER Level = 1\nEND\n");
    records.push_back(r);
    globalsDefineFromRecord(r, A("MAIN"));
    *valueIntegerCell(globalFind(A("Level"))) = 4;
    instanceCreate(A("GAME"), true);
    probeLog.clear();

    runtimeReboot(nullptr, A("MAIN:GAME"));
    EXPECT_EQ(events(), "new GAME#0 reboot;");
    ASSERT_NE(runtimeMainInstance(), nullptr);
    EXPECT_EQ(runtimeMainInstance()->index, 0);
    EXPECT_EQ(instanceFindNoCreate(1, A("GAME")), nullptr) << "every instance is made anew";
    EXPECT_EQ(render(globalFind(A("Level"))), "1");
    EXPECT_EQ(instanceState.phaseEvent, 0);

    // Later instances hear the empty atom; an entry class that is missing or
    // shared leaves no main instance.
    probeLog.clear();
    instanceCreate(A("GAME"), true);
    EXPECT_EQ(events(), "new GAME#1 ;");
    const char* noEntry[] = {"MAIN:nobody", "MAIN:crowd"};
    for (const char* entry : noEntry) {
        runtimeReboot(nullptr, A(entry));
        EXPECT_EQ(runtimeMainInstance(), nullptr) << entry;
    }
}

TEST_F(Lifecycle, ShutdownFreesEveryClass) {
    build("BEGIN probe GAME\nEND\n");
    runtimeReboot(nullptr, A("MAIN:GAME"));
    uint32_t game = runtimeMainInstance()->handle;
    probeLog.clear();
    runtimeShutdown();
    EXPECT_EQ(events(), "free GAME#0 shutdown;");
    EXPECT_EQ(scriptObjectGet(game), nullptr);
    EXPECT_EQ(classCount(), 0);
}

}  // namespace
