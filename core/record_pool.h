#pragma once
// Free lists of fixed-size heap records. Records that are made and dropped
// at a high rate (script objects' member blocks and arenas) go back on their
// pool's list instead of to the heap, and the next taker gets the newest one
// back in a few instructions. Pooled memory is never returned to the heap.
// Under the address sanitizer a record on a list is poisoned past its link
// word, so a use after it was given back is still reported. The link stays
// readable: the leak checker ignores pointers kept in poisoned memory.
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TOLMI_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TOLMI_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TOLMI_POOL_POISON(p, n) ((void)(p), (void)(n))
#define TOLMI_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

struct PooledRecord {
    PooledRecord* next;
};

struct RecordPool {
    PooledRecord* free;  // newest given back first
    size_t size;         // bytes of every record, at least a pointer's
    int64_t waiting;     // records on the list
};

constexpr RecordPool recordPoolOf(size_t size) {
    return RecordPool{nullptr, size < sizeof(PooledRecord) ? sizeof(PooledRecord) : size, 0};
}

void* recordPoolTakeSlow(RecordPool* pool);

// A record of the pool's size, its bytes as the last owner left them.
inline void* recordPoolTake(RecordPool* pool) {
    PooledRecord* r = pool->free;
    if (!r) return recordPoolTakeSlow(pool);
    TOLMI_POOL_UNPOISON(r, pool->size);
    pool->free = r->next;
    pool->waiting--;
    return r;
}

inline void recordPoolGive(RecordPool* pool, void* record) {
    auto* r = static_cast<PooledRecord*>(record);
    r->next = pool->free;
    pool->free = r;
    pool->waiting++;
    TOLMI_POOL_POISON(reinterpret_cast<char*>(r) + sizeof(PooledRecord), pool->size - sizeof(PooledRecord));
}

// Hands every waiting record back to the heap (tests and exit clean-up).
void recordPoolDrain(RecordPool* pool);
