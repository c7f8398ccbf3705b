/*
 * Checks the shared-block allocator: capacity growth, share counts, the list of live blocks and
 * the exits on impossible requests. A header directly before the data holds the used size, the
 * capacity in 64-byte granules and the list links. Since a resize may move a block, callers must
 * go on with the returned pointer. The live-block list is global, so counts are compared with one
 * taken at the start of the test.
 */
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t capacityOf(void* data) { return memHeader(data)->capacityGranules; }

// A plain block records size / 64 granules, rounded down. A resize stays in place while the
// request is below that capacity; otherwise newSize / 64 + 1 is recorded. So 64 resized to 64
// gives 2, and 100 rounded up has 2 granules, accepts 127 and goes to 3 at 128.
TEST(Memory, GrowthIsOneGranulePastTheRequest) {
    struct Case {
        int32_t size;
        uint32_t flags;
        int32_t resizeTo;  // -1: no resize
        int32_t wantGranules;
        bool wantMoveAllowed;
    } cases[] = {
        {0, 0, -1, 0, false},
        {0, 0, 1, 1, true},
        {64, 0, -1, 1, false},
        {64, 0, 63, 1, false},
        {64, 0, 64, 2, true},
        {100, 0, 100, 2, true},
        {100, memFlagRoundUp, -1, 2, false},
        {100, memFlagRoundUp, 127, 2, false},
        {100, memFlagRoundUp, 128, 3, true},
    };
    for (const Case& c : cases) {
        void* p = memAlloc(c.size, c.flags, 6);
        void* q = c.resizeTo < 0 ? p : memResize(p, c.resizeTo);
        EXPECT_EQ(capacityOf(q), c.wantGranules) << c.size << " -> " << c.resizeTo;
        EXPECT_EQ(memUsedSize(q), uint32_t(c.resizeTo < 0 ? c.size : c.resizeTo));
        // Where a move is allowed the address may still stay the same, so just the other cases
        // compare it.
        if (!c.wantMoveAllowed) {
            EXPECT_EQ(p, q);
        }
        memFree(q);
    }
}

TEST(Memory, ZeroSizedBlocksAreDistinctAndZeroFillCoversTheRoundedSize) {
    void* a = memAlloc(0, 0, 6);
    void* b = memAlloc(0, 0, 6);
    EXPECT_NE(a, b);
    auto* z = static_cast<unsigned char*>(memAlloc(100, memFlagRoundUp | memFlagZeroFill, 6));
    for (int i = 0; i < 128; i++) ASSERT_EQ(z[i], 0) << i;
    memFree(a);
    memFree(b);
    memFree(z);
}

TEST(Memory, ResizeSharedCopiesAndLeavesTheOtherOwnerIntact) {
    struct Case {
        int32_t size, newSize;
    } cases[] = {{8, 200}, {8, 12}, {8, 4}};  // past the capacity, within it, shrinking
    for (const Case& c : cases) {
        auto* p = static_cast<char*>(memAllocDefault(c.size));
        memcpy(p, "abcdefgh", 8);
        memShare(p);
        // One owner moves to a copy and gives up its share of p, so both counts end at 0. This
        // holds even when the new size fits, because the used size in the header belongs to both
        // owners.
        auto* q = static_cast<char*>(memResizeShared(p, c.newSize));
        ASSERT_NE(p, q) << c.newSize;
        EXPECT_EQ(memShareCount(p), 0);
        EXPECT_EQ(memShareCount(q), 0);
        EXPECT_EQ(memcmp(q, "abcdefgh", size_t(std::min(c.size, c.newSize))), 0);
        q[0] = 'X';
        EXPECT_EQ(memcmp(p, "abcdefgh", 8), 0);
        memFree(p);
        memFree(q);
    }
}

TEST(Memory, ResizeSharedOfAnOwnBlockIsAPlainResize) {
    // 10 bytes record 0 granules, so 40 grows to 40 / 64 + 1 = 1; 50 is still below 64 and stays
    // put.
    void* p = memResizeShared(memAllocDefault(10), 40);
    EXPECT_EQ(capacityOf(p), 1);
    EXPECT_EQ(memResizeShared(p, 50), p);
    void* q = memResizeShared(p, 300);
    EXPECT_EQ(capacityOf(q), 300 / 64 + 1);
    memFree(q);
}

TEST(Memory, RunsOfAppendsMoveTheBlockLogarithmicallyOften) {
    struct Case {
        int32_t step, total, maxMoves;
    } cases[] = {{1, 1 << 20, 40}, {16, 1 << 22, 40}, {4096, 1 << 24, 40}};
    // A move at each new granule would mean 2^20 / 64 = 16384 moves in the first case, far above
    // the limit of 40.
    for (const Case& c : cases) {
        void* p = memAllocDefault(0);
        int32_t moves = 0;
        for (int32_t size = c.step; size <= c.total; size += c.step) {
            void* q = memResize(p, size);
            moves += q != p;
            p = q;
            // The capacity covers the request and never exceeds what was obtained.
            ASSERT_GT(int64_t(capacityOf(p)) << 6, size);
        }
        EXPECT_LE(moves, c.maxMoves) << c.step;
        memFree(p);
    }
}

// The count is the number of owners besides the first: two shares need three releases, and the
// last returns true and leaves -1. memRelease does not free the block, so its caller must do that
// on true.
TEST(Memory, ReleaseReportsTheLastOwner) {
    void* p = memAllocDefault(4);
    memShare(p);
    memShare(p);
    EXPECT_FALSE(memRelease(p));
    EXPECT_EQ(memShareCount(p), 1);
    EXPECT_FALSE(memRelease(p));
    EXPECT_TRUE(memRelease(p));
    EXPECT_EQ(memShareCount(p), -1);
    memFree(p);
}

TEST(Memory, LiveBlockListFollowsFreesAndMoves) {
    int32_t before = memLiveBlockCount();
    void* oldest = memAllocDefault(8);
    void* middle = memAllocDefault(8);
    void* newest = memAllocDefault(8);
    EXPECT_EQ(blockList.head, memHeader(newest));
    memFree(newest);
    EXPECT_EQ(blockList.head, memHeader(middle));
    EXPECT_EQ(memHeader(middle)->prev, nullptr);
    void* third = memAllocDefault(8);
    memFree(middle);
    EXPECT_EQ(memHeader(third)->next, memHeader(oldest));
    EXPECT_EQ(memHeader(oldest)->prev, memHeader(third));
    // The header moves with the data, so the links of its neighbours have to follow to the new
    // address.
    oldest = memResize(oldest, 100000);  // moves
    bool found = false;
    for (BlockHeader* h = blockList.head; h; h = h->next) found |= h == memHeader(oldest);
    EXPECT_TRUE(found);
    EXPECT_EQ(memLiveBlockCount(), before + 2);
    memFree(oldest);
    memFree(third);
    EXPECT_EQ(memLiveBlockCount(), before);
}

// Small blocks come back from their size class's free list; growth moves a
// block from class to class and on to the heap, its bytes, share count and
// place on the live-block list kept.
TEST(Memory, SmallBlocksAreReusedAndMoveAcrossSizeClasses) {
    int32_t before = memLiveBlockCount();
    void* p = memAllocDefault(40);
    memFree(p);
    EXPECT_EQ(memLiveBlockCount(), before);
    void* again = memAllocDefault(36);  // the same class: the same block
    EXPECT_EQ(again, p);
    memFree(again);

    const int32_t sizes[] = {1, 8, 17, 60, 100, 180, 208, 209, 400, 5000, 12};
    void* q = memAllocDefault(0);
    // memResize carries the share count along and does not split off a copy as memResizeShared
    // does; the memFree at the end frees the block despite the count.
    memShare(q);
    int32_t filled = 0;
    for (int32_t size : sizes) {
        q = memResize(q, size);
        for (int32_t i = 0; i < filled && i < size; i++) ASSERT_EQ(static_cast<uint8_t*>(q)[i], uint8_t(i * 7)) << size;
        for (int32_t i = 0; i < size; i++) static_cast<uint8_t*>(q)[i] = uint8_t(i * 7);
        filled = size;
        EXPECT_EQ(memShareCount(q), 1);
        int32_t onList = 0;
        for (BlockHeader* h = blockList.head; h; h = h->next) onList += h == memHeader(q);
        EXPECT_EQ(onList, 1) << size;
        EXPECT_EQ(memLiveBlockCount(), before + 1);
    }
    memFree(q);
    EXPECT_EQ(memLiveBlockCount(), before);
}

TEST(Memory, ShrinkToFitLowersTheCapacityInPlace) {
    void* p = memAlloc(100, memFlagRoundUp, 6);
    // Shrinking within the capacity does not move the block, so the result can be ignored. The
    // capacity stays 2 until memShrinkToFit records 10 / 64 = 0.
    memResize(p, 10);
    memShrinkToFit(p);
    EXPECT_EQ(capacityOf(p), 0);
    memShrinkToFit(nullptr);
    memFree(p);
}

TEST(MemoryDeathTest, ImpossibleSizesEndTheProgramWithAMessage) {
    EXPECT_DEATH(memAllocDefault(-1), "tolmi: invalid memory request");
    // 2^30 elements of 4 bytes make 2^32, which no longer fits in 32 bits.
    EXPECT_DEATH(memByteSize(int64_t(1) << 30, 4), "tolmi: memory request too large");
    EXPECT_DEATH(memResize(memAllocDefault(1), -5), "tolmi: invalid memory request");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(MemoryDeathTest, HeapExhaustionEndsTheProgramWithAMessage) {
    EXPECT_DEATH(memHeapAlloc(SIZE_MAX / 2), "tolmi: out of memory");
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// A block waiting on its free list stays poisoned.
TEST(MemoryDeathTest, UseOfAFreedSmallBlockIsCaughtByTheSanitizer) {
    // The freed block stays with the allocator, so the report speaks of poison rather than freed
    // heap memory; volatile keeps the compiler from dropping the write.
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile int32_t*>(memAllocDefault(16));
            memFree(const_cast<int32_t*>(p));
            p[2] = 5;
        },
        "use-after-poison");
}
#endif

#ifndef NDEBUG
TEST(MemoryDeathTest, DoubleFreeIsCaughtInDebugBuilds) {
    EXPECT_DEATH(
        {
            void* p = memAllocDefault(8);
            memFree(p);
            memFree(p);
        },
        "");
}
#endif

}  // namespace

#include <new>

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// A container's allocation that fails ends the program with the engine's own
// line, as a failed block does, never with an uncaught exception.
TEST(MemoryDeathTest, AFailedStandardAllocationEndsWithTheOutOfMemoryLine) {
    // volatile keeps the compiler from knowing the size, and the anchored pattern demands that
    // nothing is printed before the message.
    EXPECT_DEATH(
        {
            volatile size_t huge = size_t(1) << 62;
            char* p = new char[huge];
            p[0] = 1;
        },
        "^tolmi: out of memory\n");
}
#endif

}  // namespace
