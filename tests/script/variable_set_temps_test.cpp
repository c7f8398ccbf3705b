// Temporaries and return values: marks, branch rewinds and the per-frame reset.
#include "value_test_support.h"

namespace {

int32_t markCount(const VariableSet& set) { return set.scalarPool->marks.count + set.arrayPool->marks.count; }

// Overwrites whatever the rewound stretch of both transient sets held.
void scribble() {
    for (int i = 0; i < 64; i++) valueTempVector(-9, -9, -9, -9);
    for (int i = 0; i < 16; i++) tempInts({-9, -9});
    branchValuesMark();
    for (int i = 0; i < 8; i++) returnValueStore(valueTempVector(-7, -7, -7, -7));
    branchValuesRewind(false);
}

}  // namespace

TEST_F(ValueTest, FrameResetReusesCellsAndTheirOwnBlocks) {
    Value first = tempInts({1, 2, 3});
    void* block = valueTypedCell<int32_t>(first)->data;
    valueTempInteger(1);
    tempValuesReset();
    Value again = valueTempIntegers();
    EXPECT_EQ(again.payload, first.payload);
    EXPECT_EQ(valueTypedCell<int32_t>(again)->data, block);
    EXPECT_EQ(valueTypedCell<int32_t>(again)->count, 0);
}

TEST_F(ValueTest, ReusedTemporaryLeavesASharingVariableAlone) {
    Value var = variableSetAdd(&scriptGlobals, atomIntern("shares"), typeIntegers);
    Value temp = tempInts({4, 5});
    valueToIntegers(valueTypedCell<int32_t>(var), temp);  // shares the temporary's block
    tempValuesReset();
    Value reused = valueTempIntegers();
    ASSERT_EQ(reused.payload, temp.payload);
    EXPECT_EQ(valueTypedCell<int32_t>(reused)->data, nullptr);
    auto* cell = valueTypedCell<int32_t>(reused);
    arrayPrepare(*cell, 2);
    cell->data[0] = cell->data[1] = -1;
    EXPECT_EQ(renderValue(var), "[4,5]");
}

TEST_F(ValueTest, LoopMarksRewindTheTemporaries) {
    Value before = valueTempInteger(1);
    tempValuesMark();
    Value inLoop = valueTempInteger(2);
    for (int i = 0; i < 100000; i++) {
        tempValuesMark();
        valueTempVector(1, 2, 3, 4);
        tempInts({i});
        tempValuesRewind();
    }
    EXPECT_EQ(scriptTemporaries.scalarPool->first->next, nullptr) << "one iteration's worth of memory";
    tempValuesRewind();
    EXPECT_EQ(valueTempInteger(3).payload, inLoop.payload);
    EXPECT_EQ(renderValue(before), "1");
    EXPECT_EQ(markCount(scriptTemporaries), 0);
}

TEST_F(ValueTest, BranchResultsLiveUntilAnEnclosingRewind) {
    branchValuesMark();  // outer branch
    branchValuesMark();  // inner branch returns an ARRAY of its temporaries
    Value inner = returnValueStore(tempList({valueTempInteger(5), tempInts({6, 7})}));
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
    Value dropped = returnValueStore(valueTempInteger(1));
    branchValuesRewind(false);
    branchValuesMark();
    EXPECT_EQ(returnValueStore(valueTempInteger(2)).payload, dropped.payload);
    branchValuesRewind(false);
}

TEST_F(ValueTest, ReturnStoreCopiesEveryType) {
    Value sources[] = {valueTempInteger(3), valueTempFloat(0.5f), valueTempVector(1, 2, 3, 4),
                       valueTempAtom(testObjects.heroAtom), tempHandle(typeReference, testObjects.heroHandle),
                       tempInts({1}), tempFloats({2}), tempVectors({{1, 1, 1, 1}}), tempAtoms({0}),
                       tempHandles(typeInstances, {testObjects.engineHandle})};
    for (Value s : sources) {
        std::string want = renderValue(s);
        branchValuesMark();
        Value r = returnValueStore(s);
        branchValuesRewind(true);
        scribble();
        EXPECT_EQ(renderValue(r), want);
        EXPECT_TRUE(variableSetOwnsCell(&scriptReturnValues, r.payload)) << want;
        // Returning a returned value again stages it out of the way.
        branchValuesMark();
        Value again = returnValueStore(r);
        branchValuesRewind(true);
        EXPECT_EQ(renderValue(again), want);
    }
    EXPECT_EQ(returnValueStore(Value{typeNone, nullptr}).type, uint32_t(typeNone));
}

TEST_F(ValueTest, FrameResetDropsMarksLeftByUnfinishedBranches) {
    branchValuesMark();
    branchValuesMark();
    tempValuesReset();
    EXPECT_EQ(markCount(scriptTemporaries), 0);
    EXPECT_EQ(markCount(scriptReturnValues), 0);
    EXPECT_EQ(variableSetCount(&scriptTemporaries), 0);
}

TEST_F(ValueTest, TemporaryMakersFillTheirCells) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {valueTempInteger(-4), "-4"},
        {valueTempFloat(2.5f), "f2.5"},
        {valueTempAtom(classAtoms.atomTrue), "'TRUE'"},
        {valueTempVector(1, 2, 3, 4), "(1,2,3,4)"},
        {valueTempReference(), "null"},
        {valueTempInstance(), "null"},
        {valueTempFloats(), "[]"},
        {valueTempArray(2), "[none,none]"},
        {tempValueOfType(typeVectors), "[]"},
        {tempValueOfType(typeNone), "none"},
        {tempValueOfType(200), "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(renderValue(c.v), c.want) << c.want;

    Value src = tempFloats({1, 2});
    Value shared = valueTempFloatsFrom(valueTypedCell<float>(src));
    EXPECT_EQ(valueTypedCell<float>(shared)->data, valueTypedCell<float>(src)->data);
    EXPECT_EQ(memShareCount(valueTypedCell<float>(src)->data), 1);
}
