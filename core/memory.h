#pragma once
// Managed memory blocks: heap memory with a BlockHeader directly in front of
// the data. Callers hold the data pointer; the header is found from it.
// Blocks of up to 256 bytes with their header come from free lists by size
// class and go back there when freed; larger ones are the heap's.
#include <cstddef>
#include <cstdint>

struct BlockHeader {
    uint32_t usedSize;         // bytes in use, exactly as last requested
    int32_t shareCount;        // further owners (0 = one); an engine object's kind
    BlockHeader* next;         // older block in the live-block list
    BlockHeader* prev;         // newer block, null for the list's first
    int32_t granuleShift;      // log2 of the granule size (low 5 bits used)
    int32_t capacityGranules;  // capacity << shift never exceeds the bytes held
    uint32_t flags;            // the flags given to memAlloc
    BlockHeader** listHead;    // head word of the list the block is linked in
};
static_assert(sizeof(BlockHeader) % 16 == 0, "block data must stay 16-byte aligned");

// Flag bits 24 to 27 are the memory module's own (a pooled block's class).
constexpr uint32_t memFlagRoundUp = 0x40000000;
constexpr uint32_t memFlagZeroFill = 0x10000000;

struct BlockList {
    BlockHeader* head;  // newest block first
    uint32_t defaultFlags;
    int32_t defaultShift;
};

// Constant-initialised, so allocation works from any static initialiser.
extern constinit BlockList blockList;

inline BlockHeader* memHeader(const void* data) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(data))) - 1;
}

// Allocation never fails: heap exhaustion or an impossible size ends the
// program with one message on stderr.
void* memAlloc(int32_t size, uint32_t flags, int32_t shift);
void* memAllocDefault(int32_t size);
// Resizes in place or by reallocation (the block may move); no share test.
// Growth past the capacity takes one granule past the request, or half the
// old capacity again when that is more, so appends cost amortised constant
// time; shrinking never moves the block.
void* memResize(void* data, int32_t newSize);
// Copy-on-write resize: a shared block that changes size becomes a private
// copy (the other owners keep the old one); an own block is resized.
void* memResizeShared(void* data, int32_t newSize);
// Lowers the capacity to the used size; the block never moves.
void memShrinkToFit(void* data);
inline void memShare(void* data) { memHeader(data)->shareCount += 1; }
// One owner less; true when this was the last owner (the caller then frees).
inline bool memRelease(void* data) { return memHeader(data)->shareCount-- == 0; }
void memFree(void* data);
void memFreeBlock(void* data);
void memUnlinkBlock(BlockHeader* header);

inline int32_t memShareCount(const void* data) { return memHeader(data)->shareCount; }
// An own block whose capacity takes newSize: memResizeShared would only
// record the new size.
inline bool memGrowsInPlace(const void* data, int32_t newSize) {
    const BlockHeader* h = memHeader(data);
    return h->shareCount == 0 && newSize >= 0 && (int64_t(newSize) >> (h->granuleShift & 31)) + 1 <= h->capacityGranules;
}
inline uint32_t memUsedSize(const void* data) { return memHeader(data)->usedSize; }
// Engine objects keep their kind in the share-count word; they are never shared.
inline int32_t memKind(const void* data) { return memHeader(data)->shareCount; }
inline void memSetKind(void* data, int32_t kind) { memHeader(data)->shareCount = kind; }

// Blocks currently on the live-block list (for leak checks in tests).
int32_t memLiveBlockCount();

// Checked plain heap for records that are not managed blocks.
[[noreturn]] void memFatal(const char* what, size_t bytes);
void* memHeapAlloc(size_t bytes);
void* memHeapAllocZero(size_t bytes);
void* memHeapRealloc(void* p, size_t bytes);
void memHeapFree(void* p);
[[noreturn]] void memByteSizeRefused(int64_t count, int64_t width);
// count * width as a block size; ends the program when it cannot be one.
inline int32_t memByteSize(int64_t count, int64_t width) {
    // Both factors stay below 2^32 here, so the product cannot overflow.
    if (count < 0 || width < 0 || count > INT32_MAX || width > INT32_MAX || count * width > INT32_MAX)
        memByteSizeRefused(count, width);
    return int32_t(count * width);
}
