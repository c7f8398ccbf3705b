/*
 * Exercises the arena both through its calls and through its own fields: the chunk list, the
 * current chunk and the stack of marks. The tests start with a chunk size that the requests fill
 * exactly or miss by a byte, then compare the used bytes and capacities of the whole list. Marks,
 * releases and the two resets are checked by where the next allocation lands. The last tests cover
 * reuse after a destroy and the requests that end the process.
 */
#include "core/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Follows the next links from the first chunk, so one comparison checks the number of chunks,
// their order and how full each is.
std::vector<int32_t> chunkUse(const Arena* a) {
    std::vector<int32_t> out;
    for (ArenaChunk* c = a->first; c; c = c->next) out.push_back(c->used);
    return out;
}

std::vector<int32_t> chunkCapacities(const Arena* a) {
    std::vector<int32_t> out;
    for (ArenaChunk* c = a->first; c; c = c->next) out.push_back(c->capacity);
    return out;
}

// The size is 1 << shift, so 6 gives 64 and 12 gives 4096; shift 0 gives 256, not a chunk of one
// byte.
TEST(Arena, ChunkSizeFromShift) {
    struct Case {
        int32_t shift, want;
    } cases[] = {{0, 256}, {6, 64}, {12, 4096}, {16, 65536}};
    for (const Case& c : cases) {
        Arena* a = arenaCreate(c.shift);
        EXPECT_EQ(a->chunkSize, c.want);
        EXPECT_EQ(chunkCapacities(a), std::vector<int32_t>{c.want});
        arenaDestroy(a);
    }
    arenaDestroy(nullptr);
}

TEST(Arena, FullChunkIsFollowedByOneSizedForTheRequest) {
    Arena* a = arenaCreate(6);
    char* first = static_cast<char*>(arenaAlloc(a, 16));
    // Four requests of 16 fill the 64 bytes exactly, each directly behind the last, with no header
    // or padding between them.
    for (int i = 1; i < 4; i++) EXPECT_EQ(arenaAlloc(a, 16), first + 16 * i);
    char* fifth = static_cast<char*>(arenaAlloc(a, 16));
    EXPECT_EQ(fifth, arenaChunkData(a->first->next));
    // A new chunk holds the chunk size plus the request, 64 + 16 = 80, so the request that caused
    // it fits whatever its size.
    EXPECT_EQ(chunkCapacities(a), (std::vector<int32_t>{64, 80}));
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{64, 16}));
    for (int i = 0; i < 16; i++) EXPECT_EQ(fifth[i], 0);
    arenaDestroy(a);
}

TEST(Arena, ReleaseRewindsToTheMarkAndReusesTheChunks) {
    Arena* a = arenaCreate(6);
    arenaAlloc(a, 8);
    arenaMark(a);
    // 8 + 57 is one byte more than the first chunk holds. The chunk made for it has 64 + 57 = 121
    // bytes and 64 left, which the request for 65 misses by one byte again.
    arenaAlloc(a, 57);  // into two further chunks
    arenaAlloc(a, 65);
    ASSERT_EQ(chunkUse(a), (std::vector<int32_t>{8, 57, 65}));
    static_cast<char*>(arenaChunkData(a->first->next))[0] = 'q';
    arenaRelease(a);
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{8, 0, 0}));
    EXPECT_EQ(a->current, a->first);
    EXPECT_EQ(a->marks.count, 0);
    char* reused = static_cast<char*>(arenaAlloc(a, 57));
    EXPECT_EQ(reused, arenaChunkData(a->first->next));
    EXPECT_EQ(reused[0], 'q');  // old bytes are not cleared
    arenaRelease(a);            // no mark: nothing
    // The one mark went with the first release, so this one leaves the 57 bytes in use.
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{8, 57, 0}));
    arenaDestroy(a);
}

TEST(Arena, NestedMarksUnwindInOrder) {
    Arena* a = arenaCreate(6);
    arenaMark(a);
    arenaAlloc(a, 40);
    // The mark notes the 40 bytes in use. The next 40 do not fit in the remaining 24 and open a
    // second chunk, which the first release empties; the outer mark then takes back the first 40.
    ArenaMark inner = arenaMark(a);
    EXPECT_EQ(inner.used, 40);
    arenaAlloc(a, 40);
    arenaRelease(a);
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{40, 0}));
    arenaRelease(a);
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{0, 0}));
    arenaDestroy(a);
}

TEST(Arena, SoftResetKeepsChunksHardResetLeavesOne) {
    Arena* a = arenaCreate(6);
    // 64 fills the first chunk; 100 gets a chunk of 164, whose last 64 bytes are too few for 200,
    // hence three chunks.
    for (int32_t size : {64, 100, 200}) arenaAlloc(a, size);
    arenaResetSoft(a);
    EXPECT_EQ(chunkUse(a), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(arenaAlloc(a, 8), arenaChunkData(a->first));
    // This mark is left open across the hard reset, to show that the reset drops it.
    arenaMark(a);
    arenaAlloc(a, 64);
    arenaReset(a);
    EXPECT_EQ(chunkUse(a), std::vector<int32_t>{0});
    EXPECT_EQ(chunkCapacities(a), std::vector<int32_t>{64});
    for (int i = 0; i < 64; i++) EXPECT_EQ(arenaChunkData(a->first)[i], 0);
    // Marks named freed chunks: they go with the hard reset.
    EXPECT_EQ(a->marks.count, 0);
    // With no mark left, the release must not step back to a freed chunk.
    arenaRelease(a);
    EXPECT_EQ(a->current, a->first);
    arenaDestroy(a);
}

TEST(Arena, OversizeRequestOnARewoundArenaGetsAChunkOfItsOwn) {
    Arena* a = arenaCreate(6);
    arenaMark(a);
    arenaAlloc(a, 64);
    arenaAlloc(a, 64);  // a waiting 128-byte chunk after the rewind
    arenaRelease(a);
    // Fills the first chunk again, so that the next request has to look at the waiting chunk of
    // 128 bytes.
    arenaAlloc(a, 64);
    char* big = static_cast<char*>(arenaAlloc(a, 500));
    memset(big, 'z', 500);
    // 500 does not fit in 128, so a chunk of 64 + 500 = 564 is linked in before the waiting one,
    // which stays in the list.
    EXPECT_EQ(chunkCapacities(a), (std::vector<int32_t>{64, 564, 128}));
    EXPECT_TRUE(arenaOwns(a, big + 499));
    // The big chunk has 64 bytes left, one too few, so the arena moves on to the waiting chunk and
    // makes no new one.
    EXPECT_EQ(arenaAlloc(a, 65), arenaChunkData(a->first->next->next));
    arenaDestroy(a);
}

TEST(Arena, IteratorWalksEveryChunkWhole) {
    Arena* a = arenaCreate(6);
    arenaAlloc(a, 64);
    arenaAlloc(a, 1);  // second chunk of 65 bytes: 8 entries of 8
    ArenaIter* it = arenaIterCreate();
    arenaIterInit(it, a);
    int n = 0;
    while (arenaIterNext(it)) n++;
    // The walk goes by capacity, not by bytes used: 64 / 8 + 65 / 8 = 16, the odd byte being
    // skipped. With entries of 16 bytes it is 4 + 4 = 8.
    EXPECT_EQ(n, 16);
    EXPECT_EQ(arenaIterNext(it), nullptr);
    arenaIterReset(it);
    EXPECT_EQ(arenaIterNext(it), arenaChunkData(a->first));
    arenaIterInit(it, a, 16);
    n = 0;
    while (arenaIterNext(it)) n++;
    EXPECT_EQ(n, 8);
    arenaIterDestroy(it);
    arenaDestroy(a);
}

TEST(Arena, OwnsOnlyItsChunks) {
    Arena* a = arenaCreate(6);
    char* p = static_cast<char*>(arenaAlloc(a, 8));
    int outside = 0;
    EXPECT_TRUE(arenaOwns(a, p));
    // Byte 63 was never handed out but lies inside the chunk, and that is what counts; byte 64 is
    // the first one past it.
    EXPECT_TRUE(arenaOwns(a, p + 63));
    EXPECT_FALSE(arenaOwns(a, p + 64));
    EXPECT_FALSE(arenaOwns(a, &outside));
    arenaDestroy(a);
}

// A destroyed arena's record and standard chunk serve the next arena of
// that chunk size, its data zero-filled again; a larger chunk goes to the heap.
TEST(Arena, DestroyedArenasAreReusedZeroFilled) {
    Arena* a = arenaCreate(6);
    // Fills the chunk with nonzero bytes, so that data reused without clearing would fail the
    // check below.
    memset(arenaAlloc(a, 64), 0xab, 64);
    arenaAlloc(a, 16);  // a chunk of 80 bytes
    Arena* aRecord = a;
    ArenaChunk* aFirst = a->first;
    arenaDestroy(a);
    Arena* b = arenaCreate(6);
    EXPECT_EQ(b, aRecord);
    EXPECT_EQ(b->first, aFirst);
    EXPECT_EQ(chunkUse(b), std::vector<int32_t>{0});
    EXPECT_EQ(chunkCapacities(b), std::vector<int32_t>{64});
    EXPECT_EQ(b->marks.count, 0);
    const auto* data = static_cast<const uint8_t*>(arenaAlloc(b, 64));
    for (int32_t i = 0; i < 64; i++) ASSERT_EQ(data[i], 0) << i;
    // The list of live arenas must hold b until its destroy and not after; the second walk
    // compares the pointer without following it.
    bool listed = false;
    for (Arena* live = arenaFirstLive(); live; live = live->liveNext) listed |= live == b;
    EXPECT_TRUE(listed);
    arenaDestroy(b);
    for (Arena* live = arenaFirstLive(); live; live = live->liveNext) EXPECT_NE(live, b);
}

TEST(ArenaDeathTest, ImpossibleRequestsAreRefused) {
    Arena* a = arenaCreate(6);
    // Each death statement runs in a child process, so the arena in this process is untouched and
    // still needs its destroy.
    EXPECT_DEATH(arenaAlloc(a, -1), "tolmi: invalid arena request");
    EXPECT_DEATH(arenaAlloc(a, INT32_MAX), "tolmi: memory request too large");
    arenaDestroy(a);
}

}  // namespace
