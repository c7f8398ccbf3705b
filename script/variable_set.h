#pragma once
// Variable sets: the one named value store (members, class member defaults,
// globals, constants, temporaries, return values). Cells come from two bump
// arenas, scalar and array, so a whole set is dropped by rewinding its pools.
// Every new scalar cell and every new Value slot is zeroed.
#include <cstdint>

#include "core/arena.h"
#include "core/limits.h"
#include "script/name_index.h"
#include "script/value.h"

struct VariableSet {
    Arena* scalarPool;  // cells of the scalar types
    Arena* arrayPool;   // array headers only, so the pool can be walked; an
                        // object's is made with its first array cell
    uint8_t borrowed;   // 1: the pools belong to someone else
    SharedArray<Atom> names;
    SharedArray<Value> values;  // parallel to names
    NameIndex* index = nullptr;  // made by the first find in a large set
};

// Chunk shifts by owner.
constexpr int32_t variableSetMemberShift = 6;
constexpr int32_t variableSetTempShift = 16;
constexpr int32_t variableSetGlobalShift = 0;  // the arena default, 256 bytes

// Life of a set.
void variableSetInit(VariableSet* set, int32_t shift = variableSetMemberShift);
void variableSetInitShared(VariableSet* set, Arena* scalarPool, Arena* arrayPool);
// An object's members: most objects hold no array, so the array pool is
// made when the first array cell is asked for.
void variableSetInitMembers(VariableSet* set);
Arena* variableSetArrayPoolMake(VariableSet* set);
inline Arena* variableSetArrayPool(VariableSet* set) {
    return set->arrayPool ? set->arrayPool : variableSetArrayPoolMake(set);
}
// Unless borrowed: pools rewound to their start (memory kept). Names and
// values are emptied in every case.
void variableSetResetSoft(VariableSet* set);
// Unless borrowed: arrays in the array pool released, pools hard-reset.
void variableSetResetHard(VariableSet* set);
// Unless borrowed: arrays released and pools destroyed. Names and values released.
void variableSetRelease(VariableSet* set);
void variableSetMark(VariableSet* set);
void variableSetRewind(VariableSet* set);
// True when the cell lies in one of the set's pools.
bool variableSetOwnsCell(const VariableSet* set, const void* cell);

// Members.
// A zeroed cell of the type; arrays get an emptied header, or count zeroed
// elements. A count outside the script limits gives an empty array. Type
// none (or an invalid id) gives {0, null}.
Value variableSetAllocValue(VariableSet* set, uint32_t type, int32_t count);
// A cell of the value's type filled by the copy table; ARRAY elements whose
// cells would not outlive the set are copied into the set (see conversions.h).
Value variableSetAllocCopy(VariableSet* set, Value value);
// A new member; type none appends nothing.
Value variableSetAdd(VariableSet* set, Atom name, uint32_t type);
// Appends the name and the value as given (its cell is the caller's).
Value variableSetAppend(VariableSet* set, Atom name, Value value);
// Index of the first member with that name, -1 when none.
int32_t variableSetFind(const VariableSet* set, Atom name);
// After names were written in place: the next find sees them.
void variableSetNamesChanged(VariableSet* set);
// Values from start on cleared in place, then names and values cut (or
// grown with empty entries) to start.
void variableSetClearFrom(VariableSet* set, int32_t start);
void variableSetResize(VariableSet* set, int32_t count);
inline int32_t variableSetCount(const VariableSet* set) { return set->values.count; }
inline Value variableSetValueAt(const VariableSet* set, int32_t i) { return set->values.data[i]; }

// Releases the array held by every header cell of an array pool, over the
// whole capacity of every chunk.
void poolReleaseArrays(Arena* arena);
// A zeroed scalar cell of the type from a scalar pool.
void* poolScalarCell(Arena* pool, uint32_t type);
// A header cell from an array pool: a block still shared with others is
// dropped, an own block stays attached for reuse; count 0.
ArrayCell* poolArrayCell(Arena* pool);

// Value arrays (set values, argument and locals arrays); new slots are none.
// Makes the array hold n Values: an own block is resized keeping its
// contents, a shared or missing one is replaced by a new block.
void valueArrayResizeFresh(SharedArray<Value>* values, int32_t n);
void valueArrayCopy(const SharedArray<Value>* source, SharedArray<Value>* dest);
void valueArraySetCount(SharedArray<Value>* values, int32_t count);
Value* valueArrayAppend(SharedArray<Value>* values, int32_t n);
void valueArrayEmpty(SharedArray<Value>* values);

// Cheap marks kept by their taker instead of on the pools' mark stacks:
// where one pool stands. A rewind to it does what popping a mark taken at
// that point does, as long as the stacked marks taken since are balanced.
struct PoolPosition {
    ArenaChunk* chunk;
    int32_t used;
};
// Bumped whenever the transient sets drop their marks or lose their chunks
// (the per-frame reset, a hard reset, a release): a position taken before
// names nothing to rewind to, just as a dropped mark would.
extern uint32_t transientEpoch;

inline PoolPosition poolPositionOf(const Arena* pool) { return PoolPosition{pool->current, pool->current->used}; }

// A branch run rarely takes a cell from the array pools of the transient
// sets, so its entry notes where the scalar pools stand only. The first cell
// taken from either array pool notes where both stood for every run begun
// since the last note: up to then they stood where they still do. Runs
// 1..noted (by nesting depth) have their entries noted; the later ones
// began where the array pools stand now.
struct ArrayPoolsAt {
    PoolPosition temps;
    PoolPosition returns;
};
struct TransientArrayRuns {
    int32_t runs;   // branch runs begun and not ended
    int32_t noted;  // runs 1..noted have their entry in at
    ArrayPoolsAt at[kMaxCallDepth + 2];
};
extern TransientArrayRuns transientArrayRuns;
void transientArraysNoteRuns();
// Before a cell is taken from an array pool of the transient sets.
inline void transientArraysNote() {
    if (transientArrayRuns.noted < transientArrayRuns.runs) transientArraysNoteRuns();
}
void poolRewindAcross(Arena* pool, PoolPosition at);
inline void poolRewindTo(Arena* pool, PoolPosition at) {
    if (at.chunk == pool->current) at.chunk->used = at.used;
    else poolRewindAcross(pool, at);
}
