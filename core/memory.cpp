#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <new>
#include <utility>

#include "core/record_pool.h"

constinit BlockList blockList = {nullptr, 0, 6};

// Small blocks (header included) come from free lists by size class, so the
// member blocks of short-lived objects and the small arrays of every frame
// skip the heap. The class of a pooled block sits in its flags word.
constexpr size_t kPooledBlockStep = 32;
constexpr size_t kPooledBlockMax = 256;
constexpr int32_t kPooledClassCount = int32_t(kPooledBlockMax / kPooledBlockStep);
constexpr uint32_t memFlagPoolShift = 24;
constexpr uint32_t memFlagPoolMask = 0x0f000000;  // pool class 1..8; 0: a heap block

template <size_t... I>
constexpr auto blockPoolsMake(std::index_sequence<I...>) {
    return std::array<RecordPool, sizeof...(I)>{recordPoolOf((I + 1) * kPooledBlockStep)...};
}
constinit std::array<RecordPool, kPooledClassCount> blockPools =
    blockPoolsMake(std::make_index_sequence<kPooledClassCount>{});

void memFatal(const char* what, size_t bytes) {
    fprintf(stderr, "tolmi: %s (%zu bytes)\n", what, bytes);
    fflush(stderr);
    abort();
}

// The standard containers' allocations end the same way as the engine's
// own, with its line, instead of an exception nobody catches.
static void memNewFailed() {
    fputs("tolmi: out of memory\n", stderr);
    fflush(stderr);
    abort();
}
[[maybe_unused]] static const std::new_handler memPreviousNewHandler = std::set_new_handler(memNewFailed);

void* memHeapAlloc(size_t bytes) {
    void* p = malloc(bytes ? bytes : 1);
    if (!p) memFatal("out of memory", bytes);
    return p;
}

void* memHeapAllocZero(size_t bytes) {
    void* p = calloc(1, bytes ? bytes : 1);
    if (!p) memFatal("out of memory", bytes);
    return p;
}

void* memHeapRealloc(void* p, size_t bytes) {
    void* q = realloc(p, bytes ? bytes : 1);
    if (!q) memFatal("out of memory", bytes);
    return q;
}

void memHeapFree(void* p) { free(p); }

void memByteSizeRefused(int64_t count, int64_t width) {
    memFatal("memory request too large", size_t(count < 0 ? 0 : count) * size_t(width < 0 ? 0 : width));
}

static void* blockData(BlockHeader* h) { return h + 1; }

// Capacity after a growth past the old one: at least what is needed, and at
// least half as much again as before, so a run of appends moves the block a
// logarithmic number of times (a moved block is copied whole). The capacity
// stays within what a 32-bit size can ask for.
static int64_t memGrowGranules(int64_t capacity, int64_t needed, int32_t shift) {
    int64_t grown = capacity + (capacity >> 1);
    int64_t limit = (int64_t(INT32_MAX) >> shift) + 1;
    if (grown > limit) grown = limit;
    return grown > needed ? grown : needed;
}

// A header for total bytes, from the pools when small; its pool bits go in
// *flags.
static BlockHeader* blockTake(size_t total, uint32_t* flags) {
    *flags &= ~memFlagPoolMask;
    if (total > kPooledBlockMax) return static_cast<BlockHeader*>(memHeapAlloc(total));
    uint32_t poolClass = uint32_t((total + kPooledBlockStep - 1) / kPooledBlockStep);
    *flags |= poolClass << memFlagPoolShift;
    RecordPool* pool = &blockPools[poolClass - 1];
    void* p = recordPoolTake(pool);
    // Only the bytes asked for are addressable; the class's slack stays poisoned.
    TOLMI_POOL_POISON(p, pool->size);
    TOLMI_POOL_UNPOISON(p, total);
    return static_cast<BlockHeader*>(p);
}

static void blockGive(BlockHeader* h) {
    uint32_t poolClass = (h->flags & memFlagPoolMask) >> memFlagPoolShift;
    if (poolClass == 0) free(h);
    else recordPoolGive(&blockPools[poolClass - 1], h);
}

static void blockRelink(BlockHeader* h) {
    if (h->prev) h->prev->next = h;
    else *h->listHead = h;
    if (h->next) h->next->prev = h;
}

void* memAlloc(int32_t size, uint32_t flags, int32_t shift) {
    if (size < 0) memFatal("invalid memory request", 0);
    shift &= 31;
    flags &= ~memFlagPoolMask;
    int64_t granules = size >> shift;
    int64_t bytes = size;
    if (flags & memFlagRoundUp) {
        granules += 1;
        bytes = granules << shift;
    }
    uint32_t held = flags;
    BlockHeader* h = blockTake(sizeof(BlockHeader) + size_t(bytes), &held);
    h->prev = nullptr;
    h->next = blockList.head;
    if (h->next) h->next->prev = h;
    blockList.head = h;
    h->usedSize = uint32_t(size);
    h->capacityGranules = int32_t(granules);
    h->granuleShift = shift;
    h->shareCount = 0;
    h->listHead = &blockList.head;
    h->flags = held;
    if (flags & memFlagZeroFill) memset(blockData(h), 0, size_t(bytes));
    return blockData(h);
}

void* memAllocDefault(int32_t size) { return memAlloc(size, blockList.defaultFlags, blockList.defaultShift); }

void* memResize(void* data, int32_t newSize) {
    if (newSize < 0) memFatal("invalid memory request", 0);
    BlockHeader* h = memHeader(data);
    int32_t shift = h->granuleShift & 31;
    int64_t needed = (int64_t(newSize) >> shift) + 1;
    if (needed > h->capacityGranules) {
        int64_t granules = memGrowGranules(h->capacityGranules, needed, shift);
        size_t total = sizeof(BlockHeader) + size_t(granules << shift);
        if (h->flags & memFlagPoolMask) {
            // A pooled block moves into a block of the new size.
            uint32_t flags = h->flags;
            BlockHeader* moved = blockTake(total, &flags);
            memcpy(moved, h, sizeof(BlockHeader) + h->usedSize);
            blockGive(h);
            h = moved;
            h->flags = flags;
        } else {
            h = static_cast<BlockHeader*>(memHeapRealloc(h, total));
        }
        blockRelink(h);
        h->capacityGranules = int32_t(granules);
    }
    h->usedSize = uint32_t(newSize);
    return blockData(h);
}

void* memResizeShared(void* data, int32_t newSize) {
    BlockHeader* h = memHeader(data);
    if (h->shareCount == 0) return memResize(data, newSize);
    // Every resize of a shared block makes a private copy, even within the
    // capacity: two owners that both push must not write into one slot.
    void* copy = memAlloc(newSize, h->flags & ~memFlagPoolMask, h->granuleShift);
    uint32_t keep = uint32_t(newSize) < h->usedSize ? uint32_t(newSize) : h->usedSize;
    if (keep) memcpy(copy, data, keep);
    h->shareCount -= 1;
    return copy;
}

void memShrinkToFit(void* data) {
    if (!data) return;
    BlockHeader* h = memHeader(data);
    int32_t shift = h->granuleShift & 31;
    // The heap cannot be asked to shrink without possibly moving the block,
    // so only the recorded capacity comes down; the invariant still holds.
    if ((int64_t(h->capacityGranules) << shift) > h->usedSize) h->capacityGranules = int32_t(h->usedSize >> shift);
}


void memUnlinkBlock(BlockHeader* h) {
    // A block freed twice would stand twice on its free list.
    if (!h->listHead) memFatal("block released twice", 0);
    if (h->prev) h->prev->next = h->next;
    else *h->listHead = h->next;
    if (h->next) h->next->prev = h->prev;
    h->listHead = nullptr;
}

void memFree(void* data) {
    if (!data) return;
    BlockHeader* h = memHeader(data);
    memUnlinkBlock(h);
    blockGive(h);
}

void memFreeBlock(void* data) { memFree(data); }

int32_t memLiveBlockCount() {
    int32_t n = 0;
    for (BlockHeader* h = blockList.head; h; h = h->next) n++;
    return n;
}
