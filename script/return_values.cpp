#include "script/return_values.h"

#include <cstring>

#include "script/conversions.h"
#include "script/global_sets.h"

void branchValuesMark() {
    variableSetMark(&scriptReturnValues);
    variableSetMark(&scriptTemporaries);
}

static void poolMarkPop(Arena* pool) {
    if (pool->marks.count > 0) pool->marks.count--;
}

void branchValuesRewind(bool keptResult) {
    if (keptResult) {
        // The result stays where it is; dropping the mark keeps the stack
        // balanced, so the enclosing call's rewind frees it in turn.
        poolMarkPop(scriptReturnValues.scalarPool);
        poolMarkPop(scriptReturnValues.arrayPool);
    } else {
        variableSetRewind(&scriptReturnValues);
    }
    variableSetRewind(&scriptTemporaries);
}

static void poolRewindKeepMark(Arena* pool) {
    if (pool->marks.count == 0) {
        arenaResetSoft(pool);
        return;
    }
    arenaRelease(pool);
    arenaMark(pool);
}

// True when the value, or any element of an ARRAY value, has its cell in set.
static bool valueTouches(const VariableSet* set, Value v, int32_t depth) {
    if (!v.payload || !valueTypeValid(v.type) || v.type == typeNone) return false;
    if (variableSetOwnsCell(set, v.payload)) return true;
    if (v.type != typeArray || depth > 8) return false;
    const SharedArray<Value>* a = valueValuesCell(v);
    for (int32_t i = 0; a->data && i < a->count; i++)
        if (valueTouches(set, a->data[i], depth + 1)) return true;
    return false;
}

// A copy in the temporaries whose cells, ARRAY elements included, lie
// outside the return values.
static Value stageInTemporaries(Value v) {
    Value staged = tempOfType(v.type);
    if (!valueIsArrayType(v.type)) {
        memcpy(staged.payload, v.payload, size_t(valueSizeByType[v.type]));
        return staged;
    }
    arrayCellShare(valueArrayCell(staged), valueArrayCell(v));
    if (v.type == typeArray) valueDetachElements(&scriptTemporaries, valueValuesCell(staged));
    return staged;
}

Value returnValueStore(Value value) {
    if (value.type == typeNone || !valueTypeValid(value.type) || !value.payload) return Value{typeNone, nullptr};
    if (valueTouches(&scriptReturnValues, value, 0)) value = stageInTemporaries(value);
    poolRewindKeepMark(scriptReturnValues.scalarPool);
    poolRewindKeepMark(scriptReturnValues.arrayPool);
    return variableSetAllocCopy(&scriptReturnValues, value);
}

Value returnValueStoreAtSlow(Value value, const BranchPoolsPosition& entry) {
    if (value.type == typeNone || !valueTypeValid(value.type) || !value.payload) return Value{typeNone, nullptr};
    if (entry.epoch != transientEpoch) return variableSetAllocCopy(&scriptReturnValues, value);
    if (valueTouches(&scriptReturnValues, value, 0)) value = stageInTemporaries(value);
    poolRewindTo(scriptReturnValues.scalarPool, entry.returnScalar);
    branchReturnArraysRewind(entry);
    return variableSetAllocCopy(&scriptReturnValues, value);
}
