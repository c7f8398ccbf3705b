// Temporaries and return values: marks, branch rewinds and the per-frame reset.
#include "script/class_atoms.h"
#include "script/global_sets.h"
#include "script/return_values.h"
#include "value_test_support.h"

namespace {

// Scalars and arrays are marked in separate pools. A sum of 0 shows that both have had every mark
// undone.
int32_t markCount(const VariableSet& set) { return set.scalarPool->marks.count + set.arrayPool->marks.count; }

// Overwrites whatever the rewound stretch of both transient sets held.
void scribble() {
    // A result that still pointed into rewound temporaries would now read as -9, and one in
    // rewound return cells as -7.
    for (int i = 0; i < 64; i++) tempVector(-9, -9, -9, -9);
    for (int i = 0; i < 16; i++) tempInts({-9, -9});
    // The mark and the rewind without a result hand these return cells back, so the call leaves no
    // marks or return values behind, only overwritten memory.
    branchValuesMark();
    for (int i = 0; i < 8; i++) returnValueStore(tempVector(-7, -7, -7, -7));
    branchValuesRewind(false);
}

}  // namespace

TEST_F(ValueTest, FrameResetReusesCellsAndTheirOwnBlocks) {
    Value first = tempInts({1, 2, 3});
    void* block = valueTypedCell<int32_t>(first)->data;
    tempInteger(1);
    tempReset();
    Value again = tempIntegers();
    // The integer made in between comes from the scalar pool, so it doesn't shift the array cells,
    // and the first array cell is handed out again.
    EXPECT_EQ(again.payload, first.payload);
    EXPECT_EQ(valueTypedCell<int32_t>(again)->data, block);
    // The block is kept to save an allocation, but the old count of 3 must not show.
    EXPECT_EQ(valueTypedCell<int32_t>(again)->count, 0);
}

TEST_F(ValueTest, ReusedTemporaryLeavesASharingVariableAlone) {
    Value var = variableSetAdd(&scriptGlobals, atomIntern("shares"), typeIntegers);
    Value temp = tempInts({4, 5});
    valueToIntegers(valueTypedCell<int32_t>(var), temp);  // shares the temporary's block
    tempReset();
    Value reused = tempIntegers();
    // Stops the test here if another cell was handed out, since the checks below mean something
    // only for the same cell.
    ASSERT_EQ(reused.payload, temp.payload);
    // The variable still holds the old block, so the reused cell lets go of it. An unshared block
    // would have stayed in the cell.
    EXPECT_EQ(valueTypedCell<int32_t>(reused)->data, nullptr);
    auto* cell = valueTypedCell<int32_t>(reused);
    arrayPrepare(*cell, 2);
    cell->data[0] = cell->data[1] = -1;
    EXPECT_EQ(renderValue(var), "[4,5]");
}

TEST_F(ValueTest, LoopMarksRewindTheTemporaries) {
    Value before = tempInteger(1);
    // This outer mark stays in place during the loop, whose own marks nest inside it.
    tempMark();
    Value inLoop = tempInteger(2);
    for (int i = 0; i < 100000; i++) {
        tempMark();
        tempVector(1, 2, 3, 4);
        tempInts({i});
        tempRewind();
    }
    // With no second chunk in the scalar pool, each pass must have reused the cells of the one
    // before.
    EXPECT_EQ(scriptTemporaries.scalarPool->first->next, nullptr) << "one iteration's worth of memory";
    tempRewind();
    // The outer rewind gave back the cell of inLoop, so the next integer lands exactly there. The
    // value made before the mark keeps its cell.
    EXPECT_EQ(tempInteger(3).payload, inLoop.payload);
    EXPECT_EQ(renderValue(before), "1");
    EXPECT_EQ(markCount(scriptTemporaries), 0);
}

TEST_F(ValueTest, BranchResultsLiveUntilAnEnclosingRewind) {
    branchValuesMark();  // outer branch
    branchValuesMark();  // inner branch returns an ARRAY of its temporaries
    // The store has to copy the list, its elements and the inner array, because all of them are
    // temporaries that the next rewind gives back.
    Value inner = returnValueStore(tempList({tempInteger(5), tempInts({6, 7})}));
    branchValuesRewind(true);
    scribble();
    EXPECT_EQ(renderValue(inner), "[5,[6,7]]");

    // The outer branch returns the inner result unchanged: `return f()`.
    Value outer = returnValueStore(inner);
    branchValuesRewind(true);
    scribble();
    EXPECT_EQ(renderValue(outer), "[5,[6,7]]");
    EXPECT_EQ(markCount(scriptReturnValues), 0);
    EXPECT_EQ(markCount(scriptTemporaries), 0);

    // A branch that keeps no result gives its return cells back.
    branchValuesMark();
    Value dropped = returnValueStore(tempInteger(1));
    branchValuesRewind(false);
    branchValuesMark();
    // The same payload address proves that the rewind without a result freed the earlier return
    // cell.
    EXPECT_EQ(returnValueStore(tempInteger(2)).payload, dropped.payload);
    branchValuesRewind(false);
}

TEST_F(ValueTest, ReturnStoreCopiesEveryType) {
    Value sources[] = {tempInteger(3), tempFloat(0.5f), tempVector(1, 2, 3, 4),
                       tempAtom(testObjects.heroAtom), tempHandle(typeReference, testObjects.heroHandle),
                       tempInts({1}), tempFloats({2}), tempVectors({{1, 1, 1, 1}}), tempAtoms({0}),
                       tempHandles(typeInstances, {testObjects.engineHandle})};
    // The sources were made before any mark in this loop, so the rewinds stop short of them and
    // they stay readable for every pass.
    for (Value s : sources) {
        std::string want = renderValue(s);
        branchValuesMark();
        Value r = returnValueStore(s);
        branchValuesRewind(true);
        scribble();
        EXPECT_EQ(renderValue(r), want);
        // The copy must live in the return set. A cell among the temporaries could be reused by
        // later calls.
        EXPECT_TRUE(variableSetOwnsCell(&scriptReturnValues, r.payload)) << want;
        // Returning a returned value again stages it out of the way.
        branchValuesMark();
        Value again = returnValueStore(r);
        branchValuesRewind(true);
        EXPECT_EQ(renderValue(again), want);
    }
    // None has no cell to copy and passes through as none.
    EXPECT_EQ(returnValueStore(Value{typeNone, nullptr}).type, uint32_t(typeNone));
}

TEST_F(ValueTest, FrameResetDropsMarksLeftByUnfinishedBranches) {
    branchValuesMark();
    branchValuesMark();
    // Stands for a frame that ended inside two open branches. Marks left over would make a later
    // rewind go back to the wrong place.
    tempReset();
    EXPECT_EQ(markCount(scriptTemporaries), 0);
    EXPECT_EQ(markCount(scriptReturnValues), 0);
    EXPECT_EQ(variableSetCount(&scriptTemporaries), 0);
}

TEST_F(ValueTest, TemporaryMakersFillTheirCells) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {tempInteger(-4), "-4"},
        {tempFloat(2.5f), "f2.5"},
        {tempAtom(classAtoms.atomTrue), "'TRUE'"},
        {tempVector(1, 2, 3, 4), "(1,2,3,4)"},
        {tempReference(), "null"},
        {tempInstance(), "null"},
        {tempFloats(), "[]"},
        {tempArray(2), "[none,none]"},
        {tempOfType(typeVectors), "[]"},
        {tempOfType(typeNone), "none"},
        {tempOfType(200), "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(renderValue(c.v), c.want) << c.want;

    Value src = tempFloats({1, 2});
    Value shared = tempFloatsFrom(valueTypedCell<float>(src));
    EXPECT_EQ(valueTypedCell<float>(shared)->data, valueTypedCell<float>(src)->data);
    // Two cells use the block, and the count of 1 covers the second one. The From makers therefore
    // share and don't copy.
    EXPECT_EQ(memShareCount(valueTypedCell<float>(src)->data), 1);
}
