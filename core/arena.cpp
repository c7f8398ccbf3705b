/*
 * Hands out memory by advancing through a linked list of chunks and takes it back in bulk, by mark
 * and release, by reset or by destruction. The current chunk divides the list: those up to it are
 * in use, and those after it are spare and are tried before a new one is made. Rewinding therefore
 * only resets the used counts and moves current back, while a full reset and destruction give the
 * chunks up. Arenas that exist are linked in one list, so they can be walked from arenaFirstLive.
 */
#include "core/arena.h"

#include <cstring>

#include "core/record_pool.h"

// Arenas of small objects come and go with them: their records and their
// standard chunks of up to 256 bytes go back on free lists, one per chunk
// size, instead of to the heap.
constexpr int32_t kPooledChunkShiftMax = 8;

namespace {
// The index into chunks is the base-two logarithm of the capacity, so chunks[6] serves 64 bytes.
// Raising kPooledChunkShiftMax needs a matching line here for each new size.
struct ArenaPools {
    RecordPool records = recordPoolOf(sizeof(Arena));
    RecordPool chunks[kPooledChunkShiftMax + 1] = {
        recordPoolOf(sizeof(ArenaChunk) + 1),   recordPoolOf(sizeof(ArenaChunk) + 2),
        recordPoolOf(sizeof(ArenaChunk) + 4),   recordPoolOf(sizeof(ArenaChunk) + 8),
        recordPoolOf(sizeof(ArenaChunk) + 16),  recordPoolOf(sizeof(ArenaChunk) + 32),
        recordPoolOf(sizeof(ArenaChunk) + 64),  recordPoolOf(sizeof(ArenaChunk) + 128),
        recordPoolOf(sizeof(ArenaChunk) + 256)};
};
ArenaPools arenaPools;

// The pool of chunks of that capacity; null for a size the heap serves.
RecordPool* chunkPoolFor(int64_t capacity) {
    // A power of two has no bit in common with the number below it: 64 & 63 is 0, while 96 & 95 is
    // 64 and sends 96 to the heap.
    if (capacity <= 0 || capacity > (int64_t(1) << kPooledChunkShiftMax) || (capacity & (capacity - 1)) != 0)
        return nullptr;
    return &arenaPools.chunks[__builtin_ctzll(uint64_t(capacity))];
}
}  // namespace

// Clearing can be skipped only for pooled chunks, which may hold bytes of an earlier use; heap
// chunks are zeroed either way. The header fields are all set below for the same reason.
static ArenaChunk* chunkNew(int64_t capacity, int32_t used, bool zeroed = true) {
    ArenaChunk* c;
    if (RecordPool* pool = chunkPoolFor(capacity)) {
        c = static_cast<ArenaChunk*>(recordPoolTake(pool));
        if (zeroed) memset(arenaChunkData(c), 0, size_t(capacity));
    } else {
        int32_t bytes = memByteSize(int64_t(sizeof(ArenaChunk)) + capacity, 1);
        c = static_cast<ArenaChunk*>(memHeapAllocZero(size_t(bytes)));
    }
    c->next = nullptr;
    c->capacity = int32_t(capacity);
    c->used = used;
    return c;
}

static void chunksFree(ArenaChunk* c) {
    while (c) {
        ArenaChunk* next = c->next;
        // The capacity alone tells where a chunk came from, so it must not change after chunkNew.
        // The next link is read first because the chunk is gone after this.
        if (RecordPool* pool = chunkPoolFor(c->capacity)) recordPoolGive(pool, c);
        else memHeapFree(c);
        c = next;
    }
}

namespace {
struct ArenaState {
    Arena* liveHead;
};
ArenaState arenaState;
}  // namespace

Arena* arenaFirstLive() { return arenaState.liveHead; }

static Arena* arenaMake(int32_t shift, bool zeroed) {
    // Shifts outside 1 to 30 fall back to 8, a chunk of 256 bytes; 1 << 31 would not fit the
    // signed 32-bit size.
    if (shift <= 0 || shift > 30) shift = 8;
    auto* a = static_cast<Arena*>(recordPoolTake(&arenaPools.records));
    // A record from the pool may carry the fields of a destroyed arena, so it is built anew before
    // it is linked in.
    new (a) Arena{};
    a->liveNext = arenaState.liveHead;
    if (a->liveNext) a->liveNext->livePrev = a;
    arenaState.liveHead = a;
    a->chunkSize = int32_t(1) << shift;
    a->first = a->current = chunkNew(a->chunkSize, 0, zeroed);
    return a;
}

Arena* arenaCreate(int32_t shift) { return arenaMake(shift, true); }

// Only the first chunk goes uncleared. Those added by arenaAllocSlow and the one made by
// arenaReset are created zeroed.
Arena* arenaCreateForCells(int32_t shift) { return arenaMake(shift, false); }

void* arenaAllocSlow(Arena* arena, int32_t size) {
    if (size < 0) memFatal("invalid arena request", 0);
    ArenaChunk* c = arena->current;
    ArenaChunk* next = c->next;
    if (next && next->capacity >= size) {
        // A spare chunk is reused with the bytes it had; only its used count starts over.
        next->used = size;
        arena->current = next;
        return arenaChunkData(next);
    }
    // No chunk waiting, or the waiting one is too small for this request:
    // a chunk of its own, placed before the waiting ones.
    ArenaChunk* fresh = chunkNew(int64_t(arena->chunkSize) + size, size);
    fresh->next = next;
    c->next = fresh;
    arena->current = fresh;
    return arenaChunkData(fresh);
}

// The mark goes on the arena's own stack and the caller gets a copy. arenaRelease takes the newest
// one, so marks and releases must nest.
ArenaMark arenaMark(Arena* arena) {
    ArenaMark* mark = arrayGrow(arena->marks, 1);
    mark->chunk = arena->current;
    mark->used = arena->current->used;
    return *mark;
}

// Empties the chunks after c up to the current one.
static void chunksRewindAfter(Arena* arena, ArenaChunk* c) {
    // The chunk must be at or before the current one. If it is the current one, the walk below
    // would start past its stopping point and run through all the spare chunks.
    if (c == arena->current) return;
    for (ArenaChunk* k = c->next; k; k = k->next) {
        k->used = 0;
        if (k == arena->current) break;
    }
}

// Without a mark this does nothing. Say the mark was taken at 40 bytes in chunk A and allocation
// went on into B and C: B and C become empty, A goes back to 40 and is current again.
void arenaRelease(Arena* arena) {
    if (arena->marks.count == 0) return;
    ArenaMark mark = arena->marks.data[arena->marks.count - 1];
    // Must run before current moves back, since the walk ends at the old current chunk.
    chunksRewindAfter(arena, mark.chunk);
    mark.chunk->used = mark.used;
    arena->current = mark.chunk;
    arena->marks.count--;
}

// Keeps all the chunks for reuse, unlike arenaReset, which gives them up and starts with one new
// standard chunk.
void arenaResetSoft(Arena* arena) {
    chunksRewindAfter(arena, arena->first);
    arena->first->used = 0;
    arena->current = arena->first;
}

void arenaReset(Arena* arena) {
    chunksFree(arena->first);
    arena->first = arena->current = chunkNew(arena->chunkSize, 0);
    // Marks would name chunks that no longer exist.
    arena->marks.count = 0;
}

void arenaDestroy(Arena* arena) {
    if (!arena) return;
    // An arena without a predecessor is the head of the live list, so the head moves on instead.
    if (arena->livePrev) arena->livePrev->liveNext = arena->liveNext;
    else arenaState.liveHead = arena->liveNext;
    if (arena->liveNext) arena->liveNext->livePrev = arena->livePrev;
    chunksFree(arena->first);
    arrayRelease(arena->marks);
    recordPoolGive(&arenaPools.records, arena);
}

// Tests against the capacity, not the used count, so an address in the free part of a chunk or in
// a spare chunk also belongs to the arena.
bool arenaOwns(const Arena* arena, const void* p) {
    auto at = reinterpret_cast<uintptr_t>(p);
    for (ArenaChunk* c = arena->first; c; c = c->next) {
        auto begin = reinterpret_cast<uintptr_t>(c + 1);
        // Comparing the distance from the start avoids forming an end address that could overflow.
        if (at >= begin && at - begin < uintptr_t(c->capacity)) return true;
    }
    return false;
}

// The zeroed iterator has no chunk, so arenaIterNext returns null until arenaIterInit has run.
ArenaIter* arenaIterCreate() { return static_cast<ArenaIter*>(memHeapAllocZero(sizeof(ArenaIter))); }

void arenaIterInit(ArenaIter* iter, Arena* arena, int32_t stride) {
    iter->arena = arena;
    iter->stride = stride > 0 ? stride : 8;
    arenaIterReset(iter);
}

void arenaIterReset(ArenaIter* iter) {
    iter->chunk = iter->arena ? iter->arena->first : nullptr;
    iter->offset = 0;
}

// Steps through whole chunks by capacity, so it also returns slots that were never handed out, and
// the caller has to tell them apart. A chunk of 256 bytes with stride 24 gives ten slots, at
// offsets 0 to 216; the last 16 bytes are too short for another and are passed over.
void* arenaIterNext(ArenaIter* iter) {
    while (iter->chunk) {
        if (int64_t(iter->offset) + iter->stride <= iter->chunk->capacity) {
            void* p = arenaChunkData(iter->chunk) + iter->offset;
            iter->offset += iter->stride;
            return p;
        }
        iter->chunk = iter->chunk->next;
        iter->offset = 0;
    }
    return nullptr;
}

void arenaIterDestroy(ArenaIter* iter) { memHeapFree(iter); }
