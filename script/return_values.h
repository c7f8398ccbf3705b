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

// The four pools of a branch call: return values and temporaries.
struct BranchPoolsPosition {
    TempPosition temps;
    PoolPosition returnScalar;
    PoolPosition returnArray;
};
inline BranchPoolsPosition branchPositionTake() {
    return BranchPoolsPosition{tempPosition(), poolPositionOf(scriptReturnValues.scalarPool),
                               poolPositionOf(scriptReturnValues.arrayPool)};
}
// The exit of a branch call: the return values unless the result is kept,
// then the temporaries.
inline void branchPositionRewind(const BranchPoolsPosition& at, bool keptResult) {
    if (at.temps.epoch != transientEpoch) return;
    if (!keptResult) {
        poolRewindTo(scriptReturnValues.scalarPool, at.returnScalar);
        poolRewindTo(scriptReturnValues.arrayPool, at.returnArray);
    }
    poolRewindTo(scriptTemporaries.scalarPool, at.temps.scalar);
    poolRewindTo(scriptTemporaries.arrayPool, at.temps.array);
}
// returnValueStore against a branch's own entry position instead of the
// top mark; a stale position only copies the value in.
Value returnValueStoreAtSlow(Value value, const BranchPoolsPosition& entry);
inline Value returnValueStoreAt(Value value, const BranchPoolsPosition& entry) {
    // A number is read before the rewind, so it needs no staging; its cell
    // lands where the copy would.
    if ((value.type == typeInteger || value.type == typeFloat) && value.payload &&
        entry.temps.epoch == transientEpoch) {
        uint32_t word;
        memcpy(&word, value.payload, 4);
        poolRewindTo(scriptReturnValues.arrayPool, entry.returnArray);
        // The rewind and the cell's take in one step where the entry's chunk
        // is still the current one and has room.
        Arena* pool = scriptReturnValues.scalarPool;
        PoolPosition at = entry.returnScalar;
        void* cell;
        if (at.chunk == pool->current && at.chunk->capacity - at.used >= 4) {
            cell = arenaChunkData(at.chunk) + at.used;
            at.chunk->used = at.used + 4;
        } else {
            poolRewindTo(pool, at);
            cell = arenaAlloc(pool, 4);
        }
        memcpy(cell, &word, 4);
        return Value{value.type, cell};
    }
    return returnValueStoreAtSlow(value, entry);
}
