#pragma once
// Chunked bump allocator for short-lived records. Nothing is freed one by one;
// marks, soft resets and hard resets give back whole stretches at once, and
// rewinds keep the chunks for reuse. Allocations never move. Alignment is the
// caller's: requests of one pool are multiples of the alignment they need.
// Arena records and standard chunks of up to 256 bytes are recycled through
// free lists, so arenas of short-lived objects cost no heap calls.
#include <cstdint>

#include "core/shared_array.h"

struct ArenaChunk {
    ArenaChunk* next;
    int32_t capacity;  // data bytes
    int32_t used;
    // capacity data bytes follow
};
static_assert(sizeof(ArenaChunk) == 16, "chunk data must stay 16-byte aligned");

inline char* arenaChunkData(ArenaChunk* c) { return reinterpret_cast<char*>(c + 1); }

struct ArenaMark {
    ArenaChunk* chunk;  // current chunk when marked
    int32_t used;       // its used bytes when marked
};

struct Arena {
    ArenaChunk* first;
    ArenaChunk* current;  // chunk being filled; later chunks wait with used 0
    int32_t chunkSize;    // bytes of a standard chunk
    SharedArray<ArenaMark> marks;  // mark stack, last entry on top
    Arena* liveNext;  // every arena in one list, for the object census
    Arena* livePrev;
};

// The first of every live arena; the rest follow through liveNext.
Arena* arenaFirstLive();

struct ArenaIter {
    Arena* arena;
    ArenaChunk* chunk;
    int32_t offset;
    int32_t stride;  // bytes per entry
};

// Chunks of 1 << shift bytes; shift 0 means 8 (256 bytes).
Arena* arenaCreate(int32_t shift);
// The same, for callers that set every byte they take: a pooled first chunk
// comes back as it was left instead of zeroed. Later chunks are zeroed.
Arena* arenaCreateForCells(int32_t shift);
void* arenaAllocSlow(Arena* arena, int32_t size);
inline void* arenaAlloc(Arena* arena, int32_t size) {
    ArenaChunk* c = arena->current;
    if (size >= 0 && size <= c->capacity - c->used) {
        void* p = arenaChunkData(c) + c->used;
        c->used += size;
        return p;
    }
    return arenaAllocSlow(arena, size);
}
// The same from the current chunk only: null, having taken nothing, where it
// has no room. The caller's quick side then needs no call.
inline void* arenaAllocQuick(Arena* arena, int32_t size) {
    ArenaChunk* c = arena->current;
    if (size > c->capacity - c->used) return nullptr;
    void* p = arenaChunkData(c) + c->used;
    c->used += size;
    return p;
}
ArenaMark arenaMark(Arena* arena);
// Pops the top mark and rewinds to it; nothing without a mark.
void arenaRelease(Arena* arena);
// Rewinds everything, keeping all chunks (and the mark stack).
void arenaResetSoft(Arena* arena);
// Frees every chunk, starts again with one fresh chunk and drops every mark.
void arenaReset(Arena* arena);
void arenaDestroy(Arena* arena);
// True when the pointer lies in one of the arena's chunks.
bool arenaOwns(const Arena* arena, const void* p);

ArenaIter* arenaIterCreate();
void arenaIterInit(ArenaIter* iter, Arena* arena, int32_t stride = 8);
void arenaIterReset(ArenaIter* iter);
// Next entry over the whole capacity of every chunk, or null at the end.
void* arenaIterNext(ArenaIter* iter);
void arenaIterDestroy(ArenaIter* iter);
