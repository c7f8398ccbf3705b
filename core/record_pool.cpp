/*
 * Heap side of the pool: allocates when the list is empty and frees what waits on it.
 */
#include "core/record_pool.h"

#include "core/memory.h"

void* recordPoolTakeSlow(RecordPool* pool) { return memHeapAlloc(pool->size); }

void recordPoolDrain(RecordPool* pool) {
    while (pool->free) {
        PooledRecord* r = pool->free;
        TOLMI_POOL_UNPOISON(r, pool->size);
        // Read before the record is freed.
        pool->free = r->next;
        memHeapFree(r);
    }
    pool->waiting = 0;
}
