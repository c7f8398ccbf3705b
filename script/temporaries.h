#pragma once
// Temporaries: the values an expression makes on its way, all in
// scriptTemporaries. They live until the enclosing loop iteration or branch
// call rewinds them, and at the latest until the next frame.
#include <cstdint>

#include "core/arena.h"
#include "script/global_sets.h"
#include "script/value.h"
#include "script/variable_set.h"

// The three 4-byte makers are inline: expressions make one per operator.
inline Value tempInteger(int32_t value) {
    int32_t* cell = static_cast<int32_t*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(int32_t))));
    *cell = value;
    return Value{typeInteger, cell};
}
inline Value tempFloat(float value) {
    float* cell = static_cast<float*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(float))));
    *cell = value;
    return Value{typeFloat, cell};
}
inline Value tempAtom(Atom value) {
    Atom* cell = static_cast<Atom*>(arenaAlloc(scriptTemporaries.scalarPool, int32_t(sizeof(Atom))));
    *cell = value;
    return Value{typeAtom, cell};
}
Value tempVector(float x, float y, float z, float w);
Value tempReference();  // holds null
Value tempInstance();   // holds null
Value tempIntegers();
Value tempFloats();
Value tempVectors();
Value tempAtoms();
Value tempReferences();
Value tempInstances();
// Temporaries sharing the given array (one more owner).
Value tempIntegersFrom(const SharedArray<int32_t>* array);
Value tempFloatsFrom(const SharedArray<float>* array);
Value tempVectorsFrom(const SharedArray<Vector4>* array);
Value tempAtomsFrom(const SharedArray<Atom>* array);
Value tempReferencesFrom(const SharedArray<uint32_t>* array);
// A temporary of any array type sharing the given cell's array.
Value tempArrayFrom(uint32_t arrayType, const ArrayCell* array);
// A zeroed scalar cell or an emptied array header; none gives {0, null}.
Value tempOfType(uint32_t type);
// A header in the temporaries' array pool holding n none Values.
SharedArray<Value>* tempValueArray(int32_t n);
// The same header as an ARRAY value.
Value tempArray(int32_t n);

// Rewinding discipline.
// Once per frame: temporaries and return values rewound to their start,
// their marks dropped, names and values emptied.
void tempReset();
// Around each iteration of a loop: both pools of scriptTemporaries.
void tempMark();
void tempRewind();

// Both pools of the temporaries, for one loop iteration.
struct TempPosition {
    PoolPosition scalar;
    PoolPosition array;
    uint32_t epoch;
};
inline TempPosition tempPosition() {
    return TempPosition{poolPositionOf(scriptTemporaries.scalarPool), poolPositionOf(scriptTemporaries.arrayPool),
                        transientEpoch};
}
inline void tempRewindTo(const TempPosition& at) {
    if (at.epoch != transientEpoch) return;
    poolRewindTo(scriptTemporaries.scalarPool, at.scalar);
    poolRewindTo(scriptTemporaries.arrayPool, at.array);
}
