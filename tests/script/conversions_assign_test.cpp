// Assignment keeps the destination's type; views and stored arrays never
// reach freed or rewound memory.
#include "script/global_sets.h"
#include "script/temporaries.h"
#include "value_test_support.h"

TEST_F(ValueTest, AssignmentKeepsTheDestinationType) {
    struct Case {
        uint32_t destType;
        Value (*source)();
        const char* want;
    } cases[] = {
        {typeInteger, [] { return tempFloat(2.9f); }, "2"},
        {typeFloat, [] { return tempVector(1.5f, 2, 3, 4); }, "f1.5"},
        {typeAtom, [] { return tempInteger(5); }, "'TRUE'"},
        {typeIntegers, [] { return tempInteger(3); }, "[3]"},
        {typeVector, [] { return tempInteger(2); }, "(2,2,2,2)"},
        {typeReference, [] { return tempAtom(testObjects.heroAtom); }, "@hero"},
        {typeInstance, [] { return tempHandles(typeInstances, {testObjects.engineHandle}); }, "@eng"},
        {typeInstance, [] { return tempHandle(typeReference, testObjects.heroHandle); }, "null"},
        {typeFloats, [] { return tempInts({1, 2}); }, "[f1,f2]"},
        {typeInteger, [] { return Value{typeNone, nullptr}; }, "0"},
        {typeIntegers, [] { return tempInts({4, 5}); }, "[4,5]"},
        {typeVector, [] { return tempVector(1, 2, 3, 4); }, "(1,2,3,4)"},
    };
    for (const Case& c : cases) {
        Value dest = variableSetAdd(&scriptGlobals, atomIntern("g"), c.destType);
        void* cell = dest.payload;
        valueAssign(dest, c.source());
        EXPECT_EQ(renderValue(dest), c.want) << c.want;
        EXPECT_EQ(dest.payload, cell);
    }
    // A none destination is left alone.
    valueAssign(Value{typeNone, nullptr}, tempInteger(1));
}

TEST_F(ValueTest, AssigningArraysCopiesIntoTheVariablesOwnBlock) {
    Value var = variableSetAdd(&scriptGlobals, atomIntern("v"), typeIntegers);
    valueAssign(var, tempInts({1, 2, 3}));
    void* block = valueTypedCell<int32_t>(var)->data;
    ASSERT_NE(block, nullptr);

    // An empty source leaves count 0 and keeps the block.
    valueAssign(var, tempIntegers());
    EXPECT_EQ(valueTypedCell<int32_t>(var)->count, 0);
    EXPECT_EQ(valueTypedCell<int32_t>(var)->data, block);

    // A block shared with another array is left to it.
    valueAssign(var, tempInts({1, 2, 3}));
    Value other = tempIntegersFrom(valueTypedCell<int32_t>(var));
    valueAssign(var, tempInts({9}));
    EXPECT_EQ(renderValue(var), "[9]");
    EXPECT_EQ(renderValue(other), "[1,2,3]");

    // Same-type copies are deep.
    Value src = tempInts({5, 6});
    valueAssign(var, src);
    valueTypedCell<int32_t>(src)->data[0] = 50;
    EXPECT_EQ(renderValue(var), "[5,6]");
}

TEST_F(ValueTest, ArrayViewsAliasTheSourceElements) {
    Value ints = tempInts({7, 8});
    Value view = tempArray(0);
    valueAssign(view, ints);
    EXPECT_EQ(renderValue(view), "[7,8]");
    *valueIntegerCell(valueValuesCell(view)->data[0]) = 70;
    EXPECT_EQ(renderValue(ints), "[70,8]");

    // A scalar gives one element that is the source itself.
    Value x = tempFloat(1.5f);
    SharedArray<Value>* one = valueGetArray(x);
    ASSERT_EQ(one->count, 1);
    EXPECT_EQ(one->data[0].payload, x.payload);
}

TEST_F(ValueTest, ViewsStayReadableWhenTheSourceIsResizedOrFreed) {
    Value var = variableSetAdd(&scriptGlobals, atomIntern("list"), typeIntegers);
    valueAssign(var, tempInts({1, 2, 3}));
    SharedArray<Value>* view = valueGetArray(var);  // what a for-loop over the variable sees

    // Growing the variable past its block, then dropping it altogether.
    SharedArray<int32_t>* cell = valueTypedCell<int32_t>(var);
    arrayResize(*cell, 1000);
    cell->data[0] = 100;
    valueClear(var);
    EXPECT_EQ(renderValue(Value{typeArray, view}), "[1,2,3]");
}

TEST_F(ValueTest, ArrayStoredInAGlobalOwnsCopiesOfTemporaryElements) {
    Value kept = variableSetAdd(&scriptGlobals, atomIntern("kept"), typeInteger);
    *valueIntegerCell(kept) = 11;
    Value list = variableSetAdd(&scriptGlobals, atomIntern("list"), typeArray);
    valueAssign(list, tempList({tempInteger(5), tempVector(1, 2, 3, 4), tempInts({6, 7}), kept}));
    Value views = variableSetAdd(&scriptGlobals, atomIntern("views"), typeArray);
    valueAssign(views, tempInts({8, 9}));

    // Scribble over the rewound temporaries, as the next frame would.
    tempReset();
    for (int i = 0; i < 64; i++) tempInteger(-1);
    for (int i = 0; i < 16; i++) tempInts({-1, -1, -1});

    EXPECT_EQ(renderValue(list), "[5,(1,2,3,4),[6,7],11]");
    EXPECT_EQ(renderValue(views), "[8,9]");
    // Elements in the globals stay aliases.
    EXPECT_EQ(valueValuesCell(list)->data[3].payload, kept.payload);
    for (int32_t i = 0; i < 3; i++)
        EXPECT_TRUE(variableSetOwnsCell(&scriptGlobals, valueValuesCell(list)->data[i].payload)) << i;
}

TEST_F(ValueTest, ArrayStoredInAnUnclaimedCellStillSurvivesTheFrame) {
    // A member set the object layer claims through its service.
    static VariableSet members;
    variableSetInit(&members);
    objectServices.cellOwner = [](const void* cell) -> VariableSet* {
        return variableSetOwnsCell(&members, cell) ? &members : nullptr;
    };
    Value m = variableSetAdd(&members, atomIntern("m"), typeArray);
    valueAssign(m, tempList({tempInteger(3)}));
    EXPECT_TRUE(variableSetOwnsCell(&members, valueValuesCell(m)->data[0].payload));

    // Given the owner directly, the copies go there too.
    Value n = variableSetAdd(&members, atomIntern("n"), typeArray);
    valueAssignIn(&members, n, tempList({tempInteger(4)}));
    tempReset();
    for (int i = 0; i < 8; i++) tempInteger(-1);
    EXPECT_EQ(renderValue(m), "[3]");
    EXPECT_EQ(renderValue(n), "[4]");
    variableSetRelease(&members);
}

TEST_F(ValueTest, SelfContainingArrayIsCopiedToABoundedDepth) {
    Value t = tempArray(1);
    valueValuesCell(t)->data[0] = t;  // the array holds itself
    Value g = variableSetAdd(&scriptGlobals, atomIntern("g"), typeArray);
    valueAssign(g, t);
    int depth = 0;
    for (Value v = g; depth < 100 && v.type == typeArray && valueValuesCell(v)->count > 0; v = valueValuesCell(v)->data[0])
        depth++;
    EXPECT_GT(depth, 1);
    EXPECT_LT(depth, 64);
    EXPECT_EQ(valueToInteger(g), 0);  // reads are bounded too
}

TEST_F(ValueTest, StaleHandlesReadAsNullEverywhere) {
    uint32_t h = objectTableAdd(&testObjects.hero);
    Value ref = tempHandle(typeReference, h);
    Value inst = tempHandle(typeInstance, h);
    EXPECT_EQ(valueAsReference(ref), h);
    objectTableRemove(h);
    EXPECT_EQ(valueAsReference(ref), 0u);
    EXPECT_EQ(valueToInstance(inst), 0u);
    EXPECT_FALSE(valueToBool(ref));
    EXPECT_FALSE(valueToBool(inst));
    EXPECT_EQ(valueAsAtom(ref), 0);
    // Assignment stores null, not the dead handle.
    Value dest = tempOfType(typeReference);
    *valueHandleCell(dest) = testObjects.heroHandle;
    valueAssignConvert(dest, tempList({ref}));
    EXPECT_EQ(*valueHandleCell(dest), 0u);
}
