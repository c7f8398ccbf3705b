#pragma once
// Return values: a branch call's result, kept in scriptReturnValues past the
// rewind of the branch's temporaries.
#include <cstring>

#include "script/global_sets.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

// Around a branch call: entry marks return values, then temporaries. Exit
// rewinds the return values unless the branch kept its result (its mark is
// then dropped and the result lives until an enclosing rewind), then always
// the temporaries.
void branchValuesMark();
void branchValuesRewind(bool keptResult);
// A branch's result: the return values are rewound to the branch's entry
// mark (the mark stays) and the value is copied in, deeply for arrays. A
// value whose cells lie in the rewound stretch is staged first, so
// `return f()` keeps f's result intact.
Value returnValueStore(Value value);

// Where a branch run found the pools at its entry: the two scalar pools
// here, the two array pools once noted (transientArrayRuns).
struct BranchPoolsPosition {
    PoolPosition tempScalar;
    PoolPosition returnScalar;
    uint32_t epoch;
    int32_t run;  // the run's nesting depth among branch runs
};
inline BranchPoolsPosition branchPositionTake() {
    return BranchPoolsPosition{poolPositionOf(scriptTemporaries.scalarPool),
                               poolPositionOf(scriptReturnValues.scalarPool), transientEpoch,
                               ++transientArrayRuns.runs};
}
// The array pools back where the run found them: the return values' unless
// the result is kept.
inline void branchArraysRewind(const BranchPoolsPosition& at, bool keptResult) {
    if (transientArrayRuns.noted < at.run) return;
    const ArrayPoolsAt& arrays = transientArrayRuns.at[at.run];
    if (!keptResult) poolRewindTo(scriptReturnValues.arrayPool, arrays.returns);
    poolRewindTo(scriptTemporaries.arrayPool, arrays.temps);
}
// The exit of a branch call: the return values unless the result is kept,
// then the temporaries; the run ends.
inline void branchPositionRewind(const BranchPoolsPosition& at, bool keptResult) {
    if (at.epoch == transientEpoch) {
        if (!keptResult) poolRewindTo(scriptReturnValues.scalarPool, at.returnScalar);
        poolRewindTo(scriptTemporaries.scalarPool, at.tempScalar);
        branchArraysRewind(at, keptResult);
    }
    TransientArrayRuns& runs = transientArrayRuns;
    if (runs.noted >= at.run) runs.noted = at.run - 1;
    runs.runs = at.run - 1;
}
// The return values' array pool back where the run found it.
inline void branchReturnArraysRewind(const BranchPoolsPosition& at) {
    if (transientArrayRuns.noted >= at.run)
        poolRewindTo(scriptReturnValues.arrayPool, transientArrayRuns.at[at.run].returns);
}
// returnValueStore against a branch's own entry position instead of the
// top mark; a stale position only copies the value in.
Value returnValueStoreAtSlow(Value value, const BranchPoolsPosition& entry);
// The types a value of which is one 4-byte word: INTEGER, FLOAT, ATOM,
// REFERENCE and INSTANCE (not none, VECTOR or the arrays).
// The numbers, the common case, are tested first on their own.
inline bool valueOneWordType(uint32_t type) {
    if (type - 1u <= 1u) [[likely]]
        return true;
    return type < 8 && (0x76u >> type & 1);
}
// returnValueStoreAt of a one-word value, given by its type and word, where
// the rewind and the cell's take are one step: no array pools noted since
// the entry, whose chunk is still the current one and has room. False,
// having done nothing, otherwise.
inline bool returnWordStoreQuick(uint32_t type, uint32_t word, const BranchPoolsPosition& entry, Value* kept) {
    if (entry.epoch != transientEpoch || transientArrayRuns.noted >= entry.run) return false;
    PoolPosition at = entry.returnScalar;
    if (at.chunk != scriptReturnValues.scalarPool->current || at.chunk->capacity - at.used < 4) return false;
    void* cell = arenaChunkData(at.chunk) + at.used;
    memcpy(cell, &word, 4);
    at.chunk->used = at.used + 4;
    *kept = Value{type, cell};
    return true;
}
// The same with the value itself.
inline bool returnNumberStoreQuick(Value value, const BranchPoolsPosition& entry, Value* kept) {
    if (!valueOneWordType(value.type) || !value.payload) return false;
    // The word may lie in the stretch it is rewound over: read it first.
    uint32_t word;
    memcpy(&word, value.payload, 4);
    return returnWordStoreQuick(value.type, word, entry, kept);
}
inline Value returnValueStoreAt(Value value, const BranchPoolsPosition& entry) {
    Value kept;
    if (returnNumberStoreQuick(value, entry, &kept)) return kept;
    // A one-word value is read before the rewind, so it needs no staging;
    // its cell lands where the copy would.
    if (valueOneWordType(value.type) && value.payload && entry.epoch == transientEpoch) {
        uint32_t word;
        memcpy(&word, value.payload, 4);
        branchReturnArraysRewind(entry);
        Arena* pool = scriptReturnValues.scalarPool;
        poolRewindTo(pool, entry.returnScalar);
        void* cell = arenaAlloc(pool, 4);
        memcpy(cell, &word, 4);
        return Value{value.type, cell};
    }
    return returnValueStoreAtSlow(value, entry);
}
