// Variable sets: members, pools, resets and borrowed pools.
#include <cstring>

#include "script/global_sets.h"
#include "script/temporaries.h"
#include "value_test_support.h"

namespace {

class VariableSetTest : public ValueTest {
protected:
    VariableSet set{};
    void SetUp() override {
        // The base fixture starts the value system before the set makes its pools; TearDown goes
        // in the reverse order.
        ValueTest::SetUp();
        variableSetInit(&set);
    }
    void TearDown() override {
        variableSetRelease(&set);
        ValueTest::TearDown();
    }
};

}  // namespace

TEST_F(VariableSetTest, MembersAreFoundByFirstNameAndNoneAddsNothing) {
    Atom a = atomIntern("a"), b = atomIntern("b");
    Value first = variableSetAdd(&set, a, typeInteger);
    variableSetAdd(&set, b, typeFloat);
    // A repeated name is appended as a further member, even with another type. Lookup by name
    // keeps giving index 0, so this vector can be reached by index alone.
    variableSetAdd(&set, a, typeVector);
    Value none = variableSetAdd(&set, b, typeNone);
    EXPECT_EQ(none.type, uint32_t(typeNone));
    EXPECT_EQ(variableSetCount(&set), 3);
    // Names and values are parallel lists, so a refused member must leave both at 3.
    EXPECT_EQ(set.names.count, 3);
    EXPECT_EQ(variableSetFind(&set, a), 0);
    EXPECT_EQ(variableSetFind(&set, b), 1);
    EXPECT_EQ(variableSetFind(&set, atomIntern("c")), -1);
    EXPECT_EQ(variableSetValueAt(&set, 0).payload, first.payload);
    // Invalid type ids add nothing either.
    variableSetAdd(&set, b, 14);
    EXPECT_EQ(variableSetCount(&set), 3);

    Value outside = tempInteger(4);
    // Append records the given cell as it is. Its memory stays with the temporaries, so the member
    // is good for as long as that cell is.
    EXPECT_EQ(variableSetAppend(&set, b, outside).payload, outside.payload);
    EXPECT_EQ(variableSetCount(&set), 4);
}

TEST_F(VariableSetTest, NewCellsAreZeroEvenWhenThePoolIsReused) {
    uint32_t types[] = {typeInteger, typeFloat, typeVector, typeAtom, typeReference, typeInstance};
    // Fills pool cells with a nonzero pattern without adding members. The soft reset then hands
    // the same memory out again, so the zeros must come from the allocation itself.
    for (uint32_t t : types) memset(variableSetAllocValue(&set, t, 0).payload, 0xA5, size_t(valueSizeByType[t]));
    variableSetResetSoft(&set);
    for (uint32_t t : types) {
        Value v = variableSetAdd(&set, atomIntern("x"), t);
        EXPECT_EQ(renderValue(v), t == typeVector ? "(0,0,0,0)"
                                  : t == typeFloat ? "f0"
                                  : t == typeAtom ? "''"
                                  : t == typeReference || t == typeInstance ? "null"
                                                                            : "0")
            << t;
        // Looks at the first four bytes directly, because leftover bytes in a handle cell could
        // also render as null.
        EXPECT_EQ(*static_cast<uint32_t*>(v.payload), 0u) << t;
    }
    // Array cells with a count hold zeroed elements; ARRAY elements read as none.
    Value list = variableSetAllocValue(&set, typeArray, 3);
    EXPECT_EQ(renderValue(list), "[none,none,none]");
    EXPECT_EQ(renderValue(variableSetAllocValue(&set, typeVectors, 1)), "[(0,0,0,0)]");
    // A negative count and an excessive one both give an empty array. The second would need 4 GiB
    // for its integers.
    EXPECT_EQ(renderValue(variableSetAllocValue(&set, typeIntegers, -5)), "[]");
    EXPECT_EQ(renderValue(variableSetAllocValue(&set, typeIntegers, 1 << 30)), "[]");
}

TEST_F(VariableSetTest, ClearFromAndResizeClearValuesAndKeepPools) {
    Value i = variableSetAdd(&set, atomIntern("i"), typeInteger);
    Value v = variableSetAdd(&set, atomIntern("v"), typeVector);
    Value a = variableSetAdd(&set, atomIntern("a"), typeIntegers);
    *valueIntegerCell(i) = 5;
    valueSetVector(v, 1, 2, 3, 4);
    valueAssign(a, tempInts({1, 2}));

    // Drops the members from index 1 on and zeroes their cells in place, which shows through the
    // copies v and a held here. Member i lies below the index and keeps its 5.
    variableSetClearFrom(&set, 1);
    EXPECT_EQ(variableSetCount(&set), 1);
    EXPECT_EQ(renderValue(i), "5");
    EXPECT_EQ(renderValue(v), "(0,0,0,0)");
    EXPECT_EQ(valueTypedCell<int32_t>(a)->data, nullptr);

    // Growing gives unnamed none entries.
    variableSetResize(&set, 3);
    // One member was left, so two entries are added, each with name 0 and no cell.
    EXPECT_EQ(set.names.count, 3);
    EXPECT_EQ(set.names.data[2], 0);
    EXPECT_EQ(variableSetValueAt(&set, 2).type, uint32_t(typeNone));

    Arena* pool = set.scalarPool;
    variableSetClearFrom(&set, 0);
    EXPECT_EQ(variableSetCount(&set), 0);
    // Clearing down to no members leaves the pools standing, so cells handed out earlier still lie
    // in memory the set owns.
    EXPECT_EQ(set.scalarPool, pool);
    EXPECT_TRUE(variableSetOwnsCell(&set, i.payload));
}

TEST_F(VariableSetTest, HardResetAndReleaseFreeTheArraysOfThePool) {
    int32_t before = memLiveBlockCount();
    // Each pass makes two blocks, one in the temporary and one in the member, because the
    // assignment copies the floats.
    for (int k = 0; k < 20; k++) valueAssign(variableSetAdd(&set, atomIntern("a"), typeFloats), tempFloats({1, 2, 3}));
    tempReset();
    variableSetResetSoft(&set);
    // A soft reset keeps the blocks in their cells for reuse.
    int32_t kept = memLiveBlockCount();
    // At least the 20 member blocks are still held, although the set has no members by now.
    EXPECT_GE(kept, before + 20);
    variableSetResetHard(&set);
    variableSetResetHard(&scriptTemporaries);
    // The two hard resets free the 20 blocks of the members and the 20 of the temporaries, 40
    // together.
    EXPECT_LE(memLiveBlockCount(), kept - 40);
    // A hard reset also cuts the array pool back to its first chunk.
    EXPECT_EQ(set.arrayPool->first->next, nullptr);
}

TEST_F(VariableSetTest, BorrowedPoolsSurviveResetAndRelease) {
    VariableSet shared{};
    // The new set takes its cells from the pools of the other set and doesn't own them.
    variableSetInitShared(&shared, set.scalarPool, set.arrayPool);
    Value x = variableSetAdd(&shared, atomIntern("x"), typeInteger);
    Value a = variableSetAdd(&shared, atomIntern("a"), typeIntegers);
    *valueIntegerCell(x) = 42;
    valueAssign(a, tempInts({1, 2}));

    variableSetResetSoft(&shared);
    // On borrowed pools even a hard reset just empties the member list; rewinding or freeing would
    // destroy cells of the owner.
    variableSetResetHard(&shared);
    EXPECT_EQ(variableSetCount(&shared), 0);
    variableSetRelease(&shared);
    // Release forgets the borrowed pools without freeing them, so the two cells can still be read
    // below.
    EXPECT_EQ(shared.scalarPool, nullptr);
    EXPECT_EQ(renderValue(x), "42");
    EXPECT_EQ(renderValue(a), "[1,2]");
    // The next cell of the owner's pool comes after the borrowed ones.
    EXPECT_NE(variableSetAllocValue(&set, typeInteger, 0).payload, x.payload);
}

TEST_F(VariableSetTest, AllocCopyFillsAFreshCellWithoutAppending) {
    Value src = tempInts({3, 4});
    Value copy = variableSetAllocCopy(&set, src);
    EXPECT_EQ(renderValue(copy), "[3,4]");
    // The copy gets its own block, so later changes to the source don't reach it.
    EXPECT_NE(valueTypedCell<int32_t>(copy)->data, valueTypedCell<int32_t>(src)->data);
    EXPECT_EQ(variableSetCount(&set), 0);
    EXPECT_TRUE(variableSetOwnsCell(&set, copy.payload));

    Value list = variableSetAllocCopy(&set, tempList({tempInteger(8)}));
    // The copy is deep: the integer inside the list also moves into the set's pool, so the result
    // doesn't depend on the temporaries.
    EXPECT_TRUE(variableSetOwnsCell(&set, valueValuesCell(list)->data[0].payload));
    EXPECT_EQ(variableSetAllocCopy(&set, Value{typeNone, nullptr}).type, uint32_t(typeNone));
}
