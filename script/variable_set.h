#pragma once
// Variable sets: the one named value store (members, class member defaults,
// globals, constants, temporaries, return values). Cells come from two bump
// arenas, scalar and array, so a whole set is dropped by rewinding its pools.
// Every new scalar cell and every new Value slot is zeroed.
#include <cstdint>

#include "core/arena.h"
#include "script/value.h"

struct VariableSet {
    Arena* scalarPool;  // cells of the scalar types
    Arena* arrayPool;   // array headers only, so the pool can be walked
    uint8_t borrowed;   // 1: the pools belong to someone else
    SharedArray<Atom> names;
    SharedArray<Value> values;  // parallel to names
};

// Chunk shifts by owner.
constexpr int32_t variableSetMemberShift = 6;
constexpr int32_t variableSetTempShift = 16;
constexpr int32_t variableSetGlobalShift = 0;  // the arena default, 256 bytes

// Life of a set.
void variableSetInit(VariableSet* set, int32_t shift = variableSetMemberShift);
void variableSetInitShared(VariableSet* set, Arena* scalarPool, Arena* arrayPool);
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
// Values from start on cleared in place, then names and values cut (or
// grown with empty entries) to start.
void variableSetClearFrom(VariableSet* set, int32_t start);
void variableSetResize(VariableSet* set, int32_t count);
inline int32_t variableSetCount(const VariableSet* set) { return set->values.count; }
inline Value variableSetValueAt(const VariableSet* set, int32_t i) { return set->values.data[i]; }

// Releases the array held by every header cell of an array pool, over the
// whole capacity of every chunk.
void poolReleaseArrays(Arena* arena);

// Value arrays (set values, argument and locals arrays); new slots are none.
void valueArrayCopy(const SharedArray<Value>* source, SharedArray<Value>* dest);
void valueArraySetCount(SharedArray<Value>* values, int32_t count);
Value* valueArrayAppend(SharedArray<Value>* values, int32_t n);
void valueArrayEmpty(SharedArray<Value>* values);

// Temporaries, all in scriptTemporaries.
// The three 4-byte makers are inline: expressions make one per operator.
inline Value valueTempInteger(int32_t value) {
    int32_t* cell = static_cast<int32_t*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(int32_t))));
    *cell = value;
    return Value{typeInteger, cell};
}
inline Value valueTempFloat(float value) {
    float* cell = static_cast<float*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(float))));
    *cell = value;
    return Value{typeFloat, cell};
}
inline Value valueTempAtom(Atom value) {
    Atom* cell = static_cast<Atom*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(Atom))));
    *cell = value;
    return Value{typeAtom, cell};
}
Value valueTempVector(float x, float y, float z, float w);
Value valueTempReference();  // holds null
Value valueTempInstance();   // holds null
Value valueTempIntegers();
Value valueTempFloats();
Value valueTempVectors();
Value valueTempAtoms();
Value valueTempReferences();
Value valueTempInstances();
// Temporaries sharing the given array (one more owner).
Value valueTempIntegersFrom(const SharedArray<int32_t>* array);
Value valueTempFloatsFrom(const SharedArray<float>* array);
Value valueTempVectorsFrom(const SharedArray<Vector4>* array);
Value valueTempAtomsFrom(const SharedArray<Atom>* array);
Value valueTempReferencesFrom(const SharedArray<uint32_t>* array);
// A temporary of any array type sharing the given cell's array.
Value valueTempArrayFrom(uint32_t arrayType, const ArrayCell* array);
// A zeroed scalar cell or an emptied array header; none gives {0, null}.
Value tempValueOfType(uint32_t type);
// A header in the temporaries' array pool holding n none Values.
SharedArray<Value>* tempValueArray(int32_t n);
Value valueTempArray(int32_t n);

// Rewinding discipline.
// Once per frame: temporaries and return values rewound to their start,
// their marks dropped, names and values emptied.
void tempValuesReset();
// Around each iteration of a loop: both pools of scriptTemporaries.
void tempValuesMark();
void tempValuesRewind();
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
void poolRewindAcross(Arena* pool, PoolPosition at);
inline void poolRewindTo(Arena* pool, PoolPosition at) {
    if (at.chunk == pool->current) at.chunk->used = at.used;
    else poolRewindAcross(pool, at);
}

// Both pools of the temporaries, for one loop iteration.
struct TempPosition {
    PoolPosition scalar;
    PoolPosition array;
    uint32_t epoch;
};
inline TempPosition tempPositionTake() {
    return TempPosition{poolPositionOf(scriptTemporaries.scalarPool), poolPositionOf(scriptTemporaries.arrayPool),
                        transientEpoch};
}
inline void tempPositionRewind(const TempPosition& at) {
    if (at.epoch != transientEpoch) return;
    poolRewindTo(scriptTemporaries.scalarPool, at.scalar);
    poolRewindTo(scriptTemporaries.arrayPool, at.array);
}

// The four pools of a branch call: return values and temporaries.
struct BranchPoolsPosition {
    TempPosition temps;
    PoolPosition returnScalar;
    PoolPosition returnArray;
};
inline BranchPoolsPosition branchPositionTake() {
    return BranchPoolsPosition{tempPositionTake(), poolPositionOf(scriptReturnValues.scalarPool),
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
Value returnValueStoreAt(Value value, const BranchPoolsPosition& entry);
