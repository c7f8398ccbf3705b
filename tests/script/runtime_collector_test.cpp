// The collector: what the roots reach survives, the rest is marked deleted
// and gets "purge" from the purge.
#include "object_test_support.h"
#include "script/global_sets.h"
#include "script/runtime.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

using namespace objtest;

// Nodes come first in the class list, so the walk meets them before the
// static root that reaches some of them.
const char* kClasses = R"(
BEGIN probe node
  REFERENCE Next =
  REFERENCES Kids =
  ARRAY Bag =
END
BEGIN probe root
  REFERENCE Keep =
END
)";

// Fixture for the collection tests. SetUp builds the classes and makes the static instance root#0;
// tests then write handles straight into member, global or temporary cells to shape the graph, run
// instanceCollect, and read each outcome as text through fate.
class Collector : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        build(kClasses);
        root = instanceAtOrCreate(0, A("root"));
    }
    void TearDown() override {
        // The hook is a global, so it is cleared before the base teardown; otherwise a later test
        // would run a lambda that looks up instances of this one.
        collectorTestRoots = nullptr;
        ObjectsTest::TearDown();
    }
    ScriptObject* root = nullptr;

    ScriptObject* node() { return instanceCreate(A("node"), true); }
    // Handle 0 is the null reference, so passing nullptr for the target unlinks the member.
    static void link(ScriptObject* from, const char* member, ScriptObject* to) {
        *valueHandleCell(memberFind(from, A(member))) = to ? to->handle : 0;
    }
    static void addKid(ScriptObject* from, ScriptObject* kid) {
        SharedArray<uint32_t>* kids = valueTypedCell<uint32_t>(memberFind(from, A("Kids")));
        *arrayGrow(*kids, 1) = kid->handle;
    }
    // An ARRAY member whose one element is a REFERENCE cell of the object's own.
    static void bag(ScriptObject* from, ScriptObject* to) {
        // The cell is allocated from the object's own member set, and the array element is a Value
        // that refers to it. The collector therefore has to look inside the ARRAY to find the
        // target.
        Value cell = variableSetAllocValue(&from->members, typeReference, 0);
        *valueHandleCell(cell) = to->handle;
        SharedArray<Value>* items = valueValuesCell(memberFind(from, A("Bag")));
        valueArrayResizeFresh(items, 1);
        items->data[0] = cell;
    }
    static Value global(const char* name, uint32_t type) { return variableSetAdd(&scriptGlobals, A(name), type); }
};

// Flags as text: "live", "collected" (deleted and marked), "deleted".
std::string fate(uint32_t handle) {
    // Works from the handle, not the pointer, so it can still be asked after a purge, when the
    // handle no longer resolves and the answer is "destroyed".
    ScriptObject* o = scriptObjectGet(handle);
    if (!o) return "destroyed";
    // Other state bits are masked out first. Both bits are tested before objectDeleted alone, so
    // what falls through to the end is either no bit or the mark alone.
    uint32_t f = o->stateFlags & (objectDeleted | objectMarked);
    if (f == (objectDeleted | objectMarked)) return "collected";
    if (f == objectDeleted) return "deleted";
    return f == 0 ? "live" : "marked";
}

TEST_F(Collector, WhatNoRootReachesIsCollected) {
    // Entry 0 stays unused so that n[i] is the instance node#i: dynamic instances are numbered
    // from 1, as the purge log further down shows.
    ScriptObject* n[11] = {};
    for (int i = 1; i <= 10; i++) n[i] = node();
    link(root, "Keep", n[1]);  // reached late: the walk passes n1 before the root
    link(n[1], "Next", n[2]);
    link(n[4], "Next", n[3]);  // only an unreachable instance holds n3
    *valueHandleCell(global("G", typeReference)) = n[5]->handle;
    addKid(n[5], n[6]);
    // n7 hangs only from an ARRAY element, at the end of the path root, n1, n2, Bag.
    bag(n[2], n[7]);
    Value temp = tempReference();  // a temporary still in use
    *valueHandleCell(temp) = n[8]->handle;
    Value h = global("H", typeReference);
    *valueHandleCell(h) = n[9]->handle;
    // n9 is deleted before the collection while H and n2 still refer to it. It must end as
    // "deleted", not "collected", and both references must read as null afterwards.
    instanceDelete(n[9]);
    link(n[2], "Next", n[9]);
    // The lambda captures nothing, so it finds n10 by class and index. No cell refers to n10; this
    // hook alone keeps it.
    collectorTestRoots = [] { collectorRootHandle(instanceFindNoCreate(10, A("node"))->handle); };

    instanceCollect();
    const char* want[11] = {"", "live", "live", "collected", "collected", "live",
                            "live", "live", "live", "deleted", "live"};
    for (int i = 1; i <= 10; i++) EXPECT_EQ(fate(n[i]->handle), want[i]) << "node " << i;
    EXPECT_EQ(fate(root->handle), "live");
    EXPECT_EQ(*valueHandleCell(h), 0u) << "a global reference to a deleted instance is cleared";
    EXPECT_EQ(render(memberFind(n[2], A("Next"))), "null");
    EXPECT_EQ(render(memberFind(n[1], A("Next"))), "MAIN:node#2");

    // Drops the events logged so far, so that what follows comes from the purge alone.
    probeLog.clear();
    instancePurge();
    std::string frees;
    for (const std::string& line : probeLog)
        if (line.rfind("free", 0) == 0) frees += line + ";";
    // Only the two collected nodes hear "purge". node#9 has no line here, since it was deleted by
    // instanceDelete and not by the collector.
    EXPECT_EQ(frees, "free node#3 purge;free node#4 purge;");
    EXPECT_EQ(fate(n[5]->handle), "live");
}

// Two chains of 100000 nodes, one hung from the root and one from nothing. A walk that recursed
// once per link would need 100000 nested native calls.
TEST_F(Collector, LongChainsNeedNoDeepNativeStack) {
    constexpr int kLength = 100000;
    ScriptObject* kept = node();
    link(root, "Keep", kept);
    ScriptObject* lost = node();
    for (int i = 1; i < kLength; i++) {
        ScriptObject* k = node();
        link(kept, "Next", k);
        kept = k;
        ScriptObject* l = node();
        link(lost, "Next", l);
        lost = l;
    }
    instanceCollect();
    int live = 0, collected = 0;
    // Runs before any purge, so collected instances are still listed and both counts come from one
    // walk.
    for (ScriptObject* o = instanceFirst(); o; o = instanceNext()) {
        std::string f = fate(o->handle);
        live += f == "live";
        collected += f == "collected";
    }
    EXPECT_EQ(live, kLength + 1);  // the chain and the root
    EXPECT_EQ(collected, kLength);
}

// Only the static root exists here. The collection must leave no mark on it and must not clear the
// global that refers to it.
TEST_F(Collector, NothingChangesWithoutDynamicInstances) {
    Value g = global("G", typeReference);
    *valueHandleCell(g) = root->handle;
    instanceCollect();
    EXPECT_EQ(root->stateFlags, 0u);
    EXPECT_EQ(*valueHandleCell(g), root->handle);
}

// Three ways to stay alive: a through a REFERENCES global, b through an ARRAY nested in an ARRAY
// global, c through a value handed over by the test hook. Nothing refers to d, so it alone is
// collected.
TEST_F(Collector, GlobalArraysAndRootValuesKeepTheirInstances) {
    ScriptObject* a = node();
    ScriptObject* b = node();
    ScriptObject* c = node();
    ScriptObject* d = node();
    Value refs = global("Team", typeReferences);
    *arrayGrow(*valueTypedCell<uint32_t>(refs), 1) = a->handle;
    // A null reference among the globals, which the walk has to pass over.
    Value inner = global("Inner", typeReference);
    *valueHandleCell(inner) = 0;
    Value cell = variableSetAllocValue(&scriptGlobals, typeReference, 0);
    *valueHandleCell(cell) = b->handle;
    Value nested = variableSetAllocValue(&scriptGlobals, typeArray, 0);
    valueArrayResizeFresh(valueValuesCell(nested), 1);
    valueValuesCell(nested)->data[0] = cell;
    Value bagGlobal = global("Bag", typeArray);
    valueArrayResizeFresh(valueValuesCell(bagGlobal), 1);
    valueValuesCell(bagGlobal)->data[0] = nested;  // an ARRAY inside an ARRAY
    collectorTestRoots = [] {
        // The list is a temporary made while the collector gathers its roots. Index 3 is c, the
        // third node created.
        Value held = tempReferences();
        *arrayGrow(*valueTypedCell<uint32_t>(held), 1) = instanceFindNoCreate(3, A("node"))->handle;
        collectorRootValue(held);
    };
    instanceCollect();
    EXPECT_EQ(fate(a->handle), "live");
    EXPECT_EQ(fate(b->handle), "live");
    EXPECT_EQ(fate(c->handle), "live");
    EXPECT_EQ(fate(d->handle), "collected");
}

}  // namespace
