/*
 * Hands out the cells that expressions fill with intermediate values: scalars from the scalar pool
 * of scriptTemporaries, array headers from its array pool. Cells are not given back one by one;
 * tempMark and tempRewind bracket a stretch of work and return what it took. tempReset starts both
 * transient sets over and moves transientEpoch on, so tempRewindTo ignores a TempPosition taken
 * before it.
 */
#include "script/script_limits.h"
#include "script/temporaries.h"

#include "core/limits.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/variable_set.h"

static Value tempScalar(uint32_t type) { return Value{type, poolScalarCell(scriptTemporaries.scalarPool, type)}; }
static Value tempHeader(uint32_t type) { return Value{type, poolArrayCell(scriptTemporaries.arrayPool)}; }

Value tempVector(float x, float y, float z, float w) {
    Value v = tempScalar(typeVector);
    valueSetVector(v, x, y, z, w);
    return v;
}

Value tempReference() { return tempScalar(typeReference); }
Value tempInstance() { return tempScalar(typeInstance); }
Value tempIntegers() { return tempHeader(typeIntegers); }
Value tempFloats() { return tempHeader(typeFloats); }
Value tempVectors() { return tempHeader(typeVectors); }
Value tempAtoms() { return tempHeader(typeAtoms); }
Value tempReferences() { return tempHeader(typeReferences); }
Value tempInstances() { return tempHeader(typeInstances); }

Value tempArrayFrom(uint32_t arrayType, const ArrayCell* array) {
    // A type that is no array type gives none instead of a header, so the payload can be null.
    if (!valueIsArrayType(arrayType)) return Value{typeNone, nullptr};
    transientArraysNote();
    ArrayCell* cell = static_cast<ArrayCell*>(arenaAlloc(scriptTemporaries.arrayPool, int32_t(sizeof(ArrayCell))));
    // A loop that pins one array every iteration finds its header still
    // holding that block with its share: dropping and retaking it would
    // end in the same state.
    if (cell->data && cell->data == array->data) {
        // Holding the same block does not prove equal counts, so the count is taken over every
        // time.
        cell->count = array->count;
        return Value{arrayType, cell};
    }
    // The reused header may still hold a share of another block from an earlier use; that share
    // goes before the new one is taken.
    arrayCellClear(cell);
    arrayCellShare(cell, array);
    return Value{arrayType, cell};
}

Value tempIntegersFrom(const SharedArray<int32_t>* a) {
    // The cast relies on SharedArray having the layout of ArrayCell whatever its element type, as
    // do the makers below.
    return tempArrayFrom(typeIntegers, reinterpret_cast<const ArrayCell*>(a));
}
Value tempFloatsFrom(const SharedArray<float>* a) { return tempArrayFrom(typeFloats, reinterpret_cast<const ArrayCell*>(a)); }
Value tempVectorsFrom(const SharedArray<Vector4>* a) {
    return tempArrayFrom(typeVectors, reinterpret_cast<const ArrayCell*>(a));
}
Value tempAtomsFrom(const SharedArray<Atom>* a) { return tempArrayFrom(typeAtoms, reinterpret_cast<const ArrayCell*>(a)); }
Value tempReferencesFrom(const SharedArray<uint32_t>* a) {
    return tempArrayFrom(typeReferences, reinterpret_cast<const ArrayCell*>(a));
}

Value tempOfType(uint32_t type) { return variableSetAllocValue(&scriptTemporaries, type, 0); }

SharedArray<Value>* tempValueArray(int32_t n) {
    SharedArray<Value>* a = reinterpret_cast<SharedArray<Value>*>(poolArrayCell(scriptTemporaries.arrayPool));
    // A count that scriptCountFits refuses gives an empty array, so check the count before
    // indexing up to n.
    valueArrayResizeFresh(a, scriptCountFits(n) ? n : 0);
    return a;
}

Value tempArray(int32_t n) { return Value{typeArray, tempValueArray(n)}; }

// ---- rewinding ----

static void transientSetReset(VariableSet* set) {
    variableSetResetSoft(set);
    if (set->borrowed) return;
    // Branch calls never span frames, so no mark can be live here.
    set->scalarPool->marks.count = 0;
    set->arrayPool->marks.count = 0;
}

void tempReset() {
    transientEpoch++;
    transientSetReset(&scriptTemporaries);
    transientSetReset(&scriptReturnValues);
}

void tempMark() { variableSetMark(&scriptTemporaries); }
void tempRewind() { variableSetRewind(&scriptTemporaries); }
