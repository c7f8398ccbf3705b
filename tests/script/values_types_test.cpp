// Type names, aliases, size tables and the primitives on one value.
#include "script/class_atoms.h"
#include "script/temporaries.h"
#include "script/variable_set.h"
#include "value_test_support.h"

namespace {

// The aliases the shell registers at boot, in its order.
void registerShellAliases() {
    valueTypeAlias("ICOLOR", "INTEGER");
    valueTypeAlias("ICOLORS", "INTEGERS");
    valueTypeAlias("STRING", "INTEGERS");
    for (const char* name : {"IBRUSH", "IOBJECT", "ITEXTURE", "ISPRITE", "ILAYER", "ICHANNEL", "ISAMPLE", "IPHYSICS",
                             "IMATRIX", "IMENU", "IANIMATOR", "IANIMATION", "IFX", "IFACTORY"})
        valueTypeAlias(name, "INSTANCE");
    valueTypeAlias("IOBJECTS", "INSTANCES");
    valueTypeAlias("BOOL", "INTEGER");
    valueTypeAlias("BOOLS", "INTEGERS");
}

}  // namespace

TEST_F(ValueTest, TypeNamesResolveWithAliases) {
    registerShellAliases();
    // The 16 built-in names, counting the empty one, CLONE and CLONES, plus the 20 aliases
    // registered above.
    EXPECT_EQ(valueTypeNameCount(), 36);
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"", 0},           {"INTEGER", 1},     {"FLOAT", 2},   {"VECTOR", 3},      {"ATOM", 4},
        {"REFERENCE", 5},  {"INSTANCE", 6},    {"ARRAY", 7},   {"INTEGERS", 8},    {"FLOATS", 9},
        {"VECTORS", 10},   {"ATOMS", 11},      {"REFERENCES", 12}, {"INSTANCES", 13}, {"CLONE", 5},
        {"CLONES", 12},    {"ICOLOR", 1},      {"STRING", 8},  {"BOOLS", 8},       {"IOBJECTS", 13},
        {"IFACTORY", 6},   {"BOOL", 1},        {"integer", 0}, {"NOSUCHTYPE", 0},
    };
    // Several names may give one id: CLONE and REFERENCE are both 5. Matching is by exact case, so
    // the lowercase name gives 0, as an unknown name does.
    for (const Case& c : cases) EXPECT_EQ(valueTypeByName(atomIntern(c.name)), c.id) << c.name;
    EXPECT_EQ(valueTypeNameAt(0), 0);
    // This position is an index into the name list, not a type id: entry 14 is CLONE, whereas 14
    // is no valid type.
    EXPECT_EQ(valueTypeNameAt(14), atomIntern("CLONE"));
    EXPECT_EQ(valueTypeNameAt(35), atomIntern("BOOLS"));
    // The last entry is 35. Positions outside the list give 0, which is also the answer for entry
    // 0, so a caller must use the count to find the end.
    EXPECT_EQ(valueTypeNameAt(36), 0);
    EXPECT_EQ(valueTypeNameAt(-1), 0);
}

TEST_F(ValueTest, AliasOfUnknownOrNoneIsNotRegisteredAndFirstEntryWins) {
    valueTypeAlias("GHOST", "NOSUCHTYPE");
    // The empty name resolves to type none, which is refused as a target just like an unknown
    // name, so the count stays at the built-in 16.
    valueTypeAlias("NOTHING", "");
    EXPECT_EQ(valueTypeNameCount(), 16);
    valueTypeAlias("ICOLOR", "INTEGER");
    valueTypeAlias("ICOLOR", "FLOAT");
    // Both ICOLOR entries are stored, taking the count from 16 to 18. The lookup stops at the
    // earlier one, so the type stays INTEGER.
    EXPECT_EQ(valueTypeNameCount(), 18);
    EXPECT_EQ(valueTypeByName(atomIntern("ICOLOR")), 1);
}

TEST_F(ValueTest, SizeTablesFollowTheCells) {
    for (int32_t t = 0; t < valueTypeCount; t++) {
        // Type none needs its own case because a shift can't give a size of 0: 1 << 0 is 1. A
        // four-byte integer has log2 size 2, as 1 << 2 is 4.
        EXPECT_EQ(valueSizeByType[t], t == 0 ? 0 : 1 << valueSizeLog2ByType[t]) << t;
        if (valueIsArrayType(uint32_t(t))) {
            EXPECT_EQ(elementSizeByType[t], 1 << elementSizeLog2ByType[t]) << t;
        }
    }
    EXPECT_EQ(valueSizeByType[typeVector], int32_t(sizeof(Vector4)));
    EXPECT_EQ(valueSizeByType[typeInteger], 4);
    EXPECT_EQ(valueSizeByType[typeReference], 4);
    EXPECT_EQ(valueSizeByType[typeArray], int32_t(sizeof(SharedArray<Value>)));
    EXPECT_EQ(elementSizeByType[typeArray], int32_t(sizeof(Value)));
    EXPECT_EQ(arrayTypeOf(typeInteger), uint32_t(typeIntegers));
    EXPECT_EQ(arrayTypeOf(typeInstance), uint32_t(typeInstances));
    EXPECT_EQ(elementTypeOf(typeVectors), uint32_t(typeVector));
    // Elements of an ARRAY each carry their own type, so there is no single element type to
    // report.
    EXPECT_EQ(elementTypeOf(typeArray), uint32_t(typeNone));
    EXPECT_FALSE(valueIsArrayType(typeInstance));
    // Ids run from 0 to 13, so 14 is the first value past the end.
    EXPECT_FALSE(valueIsArrayType(14));
    EXPECT_FALSE(valueTypeValid(14));
}

TEST_F(ValueTest, TruthAtomIsInterned) {
    // Interning the same text gives the same atom, so code can compare against these stored atoms
    // without touching strings.
    EXPECT_EQ(classAtoms.atomTrue, atomIntern("TRUE"));
    EXPECT_EQ(classAtoms.atomFalse, atomIntern("FALSE"));
    EXPECT_EQ(classAtoms.facelist, atomIntern("facelist"));
}

TEST_F(ValueTest, ClearZeroesInPlaceAndLeavesSharersIntact) {
    Value vec = tempVector(1, 2, 3, 4);
    valueClear(vec);
    EXPECT_EQ(renderValue(vec), "(0,0,0,0)");

    Value ref = tempHandle(typeReference, testObjects.heroHandle);
    valueClear(ref);
    // Compares the raw handle, since the rendered text would also be null for a handle that is
    // merely dead.
    EXPECT_EQ(*valueHandleCell(ref), 0u);

    Value a = tempInts({1, 2, 3});
    // Both cells now use one block. Clearing b must drop its share and null its pointer, not zero
    // the three integers that a still reads.
    Value b = tempIntegersFrom(valueTypedCell<int32_t>(a));
    valueClear(b);
    EXPECT_EQ(renderValue(b), "[]");
    EXPECT_EQ(valueTypedCell<int32_t>(b)->data, nullptr);
    EXPECT_EQ(renderValue(a), "[1,2,3]");
    // The share count holds the owners beyond the first, so 0 means that a is the sole owner
    // again.
    EXPECT_EQ(memShareCount(valueTypedCell<int32_t>(a)->data), 0);

    valueClear(Value{typeNone, nullptr});
    valueClear(Value{99, vec.payload});  // an invalid type id touches nothing
    EXPECT_EQ(renderValue(vec), "(0,0,0,0)");
}

TEST_F(ValueTest, ResizeFreshGivesNoneInNewSlots) {
    SharedArray<Value> values{};
    Value seven = tempInteger(7);
    valueArrayResizeFresh(&values, 2);
    EXPECT_EQ(values.data[1].type, uint32_t(typeNone));
    EXPECT_EQ(values.data[1].payload, nullptr);
    values.data[0] = seven;
    values.data[1] = seven;
    // An own block keeps its contents; the grown part is none.
    valueArrayResizeFresh(&values, 40);
    // Comparing payload pointers shows that growth moves the entries themselves and makes no
    // copies of the cells they refer to.
    EXPECT_EQ(values.data[0].payload, seven.payload);
    for (int32_t i = 2; i < 40; i++) EXPECT_EQ(values.data[i].type, uint32_t(typeNone)) << i;
    // Shrinking then growing inside the block clears the re-exposed slots.
    valueArrayResizeFresh(&values, 1);
    // Slot 1 last held seven. Without clearing on growth, that old entry would come back into
    // view.
    valueArrayResizeFresh(&values, 2);
    EXPECT_EQ(values.data[1].type, uint32_t(typeNone));

    // A shared block is left to its other owner.
    SharedArray<Value> other{};
    arrayShareInit(other, values);
    // With a second owner the resize takes a new block and carries nothing over, so slot 0 becomes
    // none too. This differs from the unshared case above, where slot 0 kept its entry.
    valueArrayResizeFresh(&values, 3);
    EXPECT_NE(values.data, other.data);
    EXPECT_EQ(other.data[0].payload, seven.payload);
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(values.data[i].type, uint32_t(typeNone));
    // These two arrays live on the stack and belong to no set, so each has to give up its own hold
    // on its block.
    arrayRelease(other);
    arrayRelease(values);
}
