/*
 * Checks arrays whose handles, a data pointer and a count, may share one block. Writing or growing
 * through one handle must first give it a block of its own, so many tests set up two owners,
 * change one and read the other. Handles are released by hand with arrayRelease or arrayFreePair,
 * and comparing the live-block count before and after reveals a leak.
 */
#include "core/shared_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Ints = SharedArray<int32_t>;

// Returns the handle without adding a share, so ownership passes to the caller, who must release
// it.
Ints makeInts(std::initializer_list<int32_t> values) {
    Ints a;
    arrayInit(a, int32_t(values.size()));
    int32_t i = 0;
    for (int32_t v : values) a.data[i++] = v;
    return a;
}

std::vector<int32_t> contents(const Ints& a) { return std::vector<int32_t>(a.data, a.data + a.count); }

// Two owners of one block; whatever one does to grow, the other's elements stay.
TEST(SharedArray, EveryGrowPathLeavesTheOtherOwnerIntact) {
    struct Case {
        const char* name;
        std::function<void(Ints&)> grow;  // grows by one and writes 99 into the new slot
    } cases[] = {
        {"push", [](Ints& a) { *arrayGrow(a, 1) = 99; }},
        {"grow", [](Ints& a) { *arrayGrow(a, 1) = 99; }},
        {"resize", [](Ints& a) { arrayResize(a, a.count + 1); a.data[a.count - 1] = 99; }},
        {"setCount", [](Ints& a) { arraySetCount(a, a.count + 1); a.data[a.count - 1] = 99; }},
        {"append", [](Ints& a) { Ints one = makeInts({99}); arrayAppend(a, one); arrayRelease(one); }},
        {"addUnique", [](Ints& a) { arrayAddUnique(a, 99); }},
        {"shrinkThenRegrow", [](Ints& a) { arrayResize(a, 1); arrayResize(a, 3); a.data[1] = 99; a.data[2] = 99; }},
    };
    for (const Case& c : cases) {
        int32_t live = memLiveBlockCount();
        Ints a = makeInts({1, 2});
        Ints b;
        arrayShareInit(b, a);
        // b appends after a has grown: if both still used one block, they would write the same
        // third slot and one value would be lost. The shrinkThenRegrow row would instead put its
        // 99 on top of b's 2.
        c.grow(a);
        *arrayGrow(b, 1) = 4;
        EXPECT_EQ(contents(b), (std::vector<int32_t>{1, 2, 4})) << c.name;
        EXPECT_EQ(a.data[a.count - 1], 99) << c.name;
        EXPECT_EQ(a.data[0], 1) << c.name;
        arrayRelease(a);
        arrayRelease(b);
        EXPECT_EQ(memLiveBlockCount(), live) << c.name;
    }
}

TEST(SharedArray, ByteBufferGrowthRespectsSharing) {
    ByteBuffer a;
    arrayInit(a, 2);
    a.data[0] = 'x';
    ByteBuffer b;
    arrayShareInit(b, a);
    // Growing by a byte has to give a its own copy, or the 'y' written next would show up in b.
    EXPECT_TRUE(bufferSetSize(a, 3));
    a.data[0] = 'y';
    EXPECT_EQ(b.data[0], 'x');
    EXPECT_EQ(a.count, 3);
    arrayRelease(a);
    arrayRelease(b);
}

TEST(SharedArray, ShareAssignOfTheSameBlockChangesNothing) {
    Ints a = makeInts({1});
    // Releasing the old block before sharing the new one would free the very block being assigned,
    // so the count has to stay 0 here. In the same way, assigning a to b twice below adds one
    // share, not two.
    arrayShareAssign(a, a);
    EXPECT_EQ(memShareCount(a.data), 0);
    Ints e1, e2;
    arrayShareAssign(e1, e2);
    EXPECT_EQ(e1.data, nullptr);
    Ints b;
    arrayShareAssign(b, a);
    arrayShareAssign(b, a);
    EXPECT_EQ(memShareCount(a.data), 1);
    arrayRelease(a);
    arrayRelease(b);
}

TEST(SharedArray, WritersOfASharedBlockMakeItTheirOwn) {
    struct Case {
        const char* name;
        std::function<void(Ints&)> write;
        std::vector<int32_t> want;
    } cases[] = {
        {"copy", [](Ints& t) { Ints s = makeInts({7, 8, 9}); arrayCopy(t, s); arrayRelease(s); }, {7, 8, 9}},
        {"makeUnique", [](Ints& t) { arrayMakeUnique(t); t.data[0] = 5; }, {5, 2}},
        {"prepare", [](Ints& t) { arrayPrepare(t, 3); arrayFill(t.data, 6, 3); }, {6, 6, 6}},
        {"clear", [](Ints& t) { arrayClear(t); }, {}},
    };
    for (const Case& c : cases) {
        int32_t live = memLiveBlockCount();
        Ints other = makeInts({1, 2});
        Ints t;
        arrayShareInit(t, other);
        c.write(t);
        EXPECT_EQ(contents(t), c.want) << c.name;
        // t must own its block alone and have given up its share of the old one, which brings the
        // count of other back to 0.
        EXPECT_TRUE(arrayIsUnique(t)) << c.name;
        EXPECT_EQ(contents(other), (std::vector<int32_t>{1, 2})) << c.name;
        EXPECT_EQ(memShareCount(other.data), 0) << c.name;
        arrayRelease(t);
        arrayRelease(other);
        EXPECT_EQ(memLiveBlockCount(), live) << c.name;
    }
}

TEST(SharedArray, AppendOfAnArrayToItself) {
    Ints a = makeInts({1, 2});
    // Growing changes the source as well: its count read afterwards would be 4 instead of 2, and
    // its data may have moved. The count must be taken before the grow and the data pointer after
    // it.
    arrayAppend(a, a);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{1, 2, 1, 2}));
    arrayRelease(a);
}

TEST(SharedArray, FirstPushAllocatesOneElement) {
    Ints a;
    // An empty array has no block, so the grow allocates one of 1 * 4 bytes and returns its first
    // new slot.
    int32_t* slot = arrayGrow(a, 1);
    EXPECT_EQ(slot, a.data);
    EXPECT_EQ(memUsedSize(a.data), 4u);
    Ints b;
    arrayGrow(b, 1);
    EXPECT_EQ(b.count, 1);
    arrayRelease(a);
    arrayRelease(b);
}

// arrayRemoveAt fills the gap with the last element, so order is lost: removing index 1 gives 1,
// 5, 3, 4. arrayEraseRange keeps the order and cuts its length at the end, so 10 from index 2
// removes 3. A start equal to the count changes nothing.
TEST(SharedArray, RemoveAndEraseTable) {
    struct Case {
        const char* name;
        std::function<void(Ints&)> op;
        std::vector<int32_t> want;
    } cases[] = {
        {"removeMiddle", [](Ints& a) { arrayRemoveAt(a, 1); }, {1, 5, 3, 4}},
        {"removeLast", [](Ints& a) { arrayRemoveAt(a, 4); }, {1, 2, 3, 4}},
        {"removePastEnd", [](Ints& a) { arrayRemoveAt(a, 5); }, {1, 2, 3, 4, 5}},
        {"eraseInside", [](Ints& a) { arrayEraseRange(a, 1, 2); }, {1, 4, 5}},
        {"erasePastEnd", [](Ints& a) { arrayEraseRange(a, 2, 10); }, {1, 2}},
        {"eraseFromEnd", [](Ints& a) { arrayEraseRange(a, 5, 1); }, {1, 2, 3, 4, 5}},
        {"eraseNothing", [](Ints& a) { arrayEraseRange(a, 0, 0); }, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Ints a = makeInts({1, 2, 3, 4, 5});
        c.op(a);
        EXPECT_EQ(contents(a), c.want) << c.name;
        arrayRelease(a);
    }
}

TEST(SharedArray, FindsCompareBitsOrFloats) {
    Ints a = makeInts({4, 7, 4});
    EXPECT_EQ(arrayFind(a, 4), 0);
    EXPECT_EQ(arrayFind(a, 5), -1);
    EXPECT_EQ(arrayAddUnique(a, 7), 1);
    EXPECT_EQ(arrayAddUnique(a, 8), 3);
    arrayRelease(a);

    SharedArray<float> f;
    arrayInit(f, 3);
    f.data[0] = 1.0f;
    f.data[1] = -0.0f;
    f.data[2] = std::nanf("");
    // The float search follows ==, so -0.0 matches 0.0 and NaN matches nothing, not even itself;
    // arrayFind compares bits instead.
    EXPECT_EQ(arrayFindFloat(f, 0.0f), 1);
    EXPECT_EQ(arrayFindFloat(f, std::nanf("")), -1);
    EXPECT_EQ(arrayFind(f, -0.0f), 1);
    EXPECT_EQ(arrayFind(f, 0.0f), -1);  // bit patterns differ
    arrayRelease(f);

    SharedArray<Vector4> v;
    arrayInit(v, 2);
    v.data[0] = {1, 2, 3, 4};
    v.data[1] = {0, 0, -0.0f, 1};
    EXPECT_EQ(arrayFindVector(v, Vector4{0, -0.0f, 0, 1}), 1);
    EXPECT_EQ(arrayFindVector(v, Vector4{1, 2, 3, 5}), -1);
    arrayRelease(v);
}

TEST(SharedArray, RemoveAllScansBackwards) {
    SharedArray<float> f;
    arrayInit(f, 5);
    const float values[] = {1, 2, 1, 3, 1};
    for (int i = 0; i < 5; i++) f.data[i] = values[i];
    // Going backwards, the last element that fills a gap has already been checked. {1, 2, 1, 3, 1}
    // becomes {1, 2, 1, 3}, then {1, 2, 3}, then {3, 2}.
    arrayRemoveAllFloat(f, 1.0f);
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f.data[0], 3.0f);
    EXPECT_EQ(f.data[1], 2.0f);
    arrayRelease(f);

    SharedArray<Vector4> v;
    arrayInit(v, 3);
    v.data[0] = v.data[2] = {1, 1, 1, 1};
    v.data[1] = {2, 2, 2, 2};
    arrayRemoveAllVector(v, Vector4{1, 1, 1, 1});
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.data[0].x, 2.0f);
    arrayRelease(v);
}

TEST(SharedArray, NestedRecordsReleaseTheirBlocks) {
    int32_t live = memLiveBlockCount();
    Ints* records = arrayAllocNested<Ints>(3);
    EXPECT_EQ(arrayNestedCount(records), 3);
    records[0] = makeInts({1});
    records[2] = makeInts({2, 3});
    Ints* copy = arrayAllocNested<Ints>(3);
    // The copy shares the blocks of the records, so freeing the records drops one owner and
    // copy[2] stays readable. records[1] is not filled in, so the allocation must start it as
    // empty for the release to work.
    textSlotsCopy(copy, records, 3);
    EXPECT_EQ(copy[2].data, records[2].data);
    EXPECT_EQ(memShareCount(records[2].data), 1);
    arrayFreeNested(records);
    EXPECT_EQ(contents(copy[2]), (std::vector<int32_t>{2, 3}));
    arrayFreeNested(copy);
    arrayFreeNested(arrayAllocNested<Ints>(0));
    EXPECT_EQ(memLiveBlockCount(), live);
}

TEST(SharedArrayDeathTest, GrowthPastA32BitSizeIsRefused) {
    // 2^27 vectors of 16 bytes make 2^31, one more than INT32_MAX.
    EXPECT_DEATH(
        {
            SharedArray<Vector4> v;
            arrayGrow(v, 1 << 27);
        },
        "tolmi: memory request too large");
}

TEST(SharedArrayOwned, FreeEmptyAndDropShare) {
    int32_t live = memLiveBlockCount();
    SharedArray<int32_t> none;
    arrayFreePair(none);
    EXPECT_EQ(none.count, 0);
    arrayClear(none);  // no block: an empty one is made
    EXPECT_NE(none.data, nullptr);
    EXPECT_EQ(none.count, 0);
    arrayFreePair(none);
    EXPECT_EQ(none.data, nullptr);

    SharedArray<int32_t> a;
    arrayInit(a, 3);
    memShare(a.data);  // shared once
    // arrayDropShare lowers the count and returns false while another owner remains; true means
    // the caller is the last owner and must free the block itself.
    EXPECT_FALSE(arrayDropShare(a));
    EXPECT_EQ(memShareCount(a.data), 0);
    EXPECT_TRUE(arrayDropShare(a));
    arrayFreePair(a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(memLiveBlockCount(), live);
}

}  // namespace
