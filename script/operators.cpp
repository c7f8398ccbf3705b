/*
 * Builds the handler table from the operator rows, so a node's operator id indexes straight to its
 * handler. The rest is equality and linear searches: the searches over script values judge each
 * element by valueEquals, while those over plain words, floats and vectors compare directly. Two
 * helpers copy or reallocate array blocks.
 */
#include "script/operators.h"

#include <cstring>

#include "script/interpreter.h"

#define OPERATOR_HANDLER(id, number, spelling, precedence, handler, ...) handler,
const NodeHandler operatorHandlers[operatorCount] = {OPERATOR_TABLE(OPERATOR_HANDLER)};
#undef OPERATOR_HANDLER

// ---- equality and searches ----

bool valueEquals(Value a, Value b) {
    if (a.type != b.type) return false;
    if (a.type == typeNone) return true;
    // Without two cells to read, only identical payload pointers match: null equals null, but not
    // a filled cell.
    if (!valueTypeValid(a.type) || !a.payload || !b.payload) return a.payload == b.payload;
    if (a.type == typeVector) return vectorEquals(*valueVectorCell(a), *valueVectorCell(b));
    // Arrays are equal only when they hold one and the same block.
    if (valueIsArrayType(a.type)) return valueArrayCell(a)->data == valueArrayCell(b)->data;
    uint32_t wa, wb;
    // Reads the raw word, so FLOATs compare by bits here: 0.0 and -0.0 differ, and a NaN equals
    // one with the same bits.
    memcpy(&wa, a.payload, 4);
    memcpy(&wb, b.payload, 4);
    // A handle whose object is gone compares as null.
    if (a.type == typeReference || a.type == typeInstance) return handleLive(wa) == handleLive(wb);
    return wa == wb;
}

int32_t arrayFindIntNotEqual(const ArrayCell* array, uint32_t word) {
    const uint32_t* data = static_cast<const uint32_t*>(array->data);
    for (int32_t i = 0; data && i < array->count; i++)
        if (data[i] != word) return i;
    return -1;
}

// Unlike valueEquals, this is float comparison: -0.0 matches 0.0, and a NaN element always counts
// as different.
int32_t arrayFindFloatNotEqual(const SharedArray<float>* array, float f) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!(array->data[i] == f)) return i;
    return -1;
}

int32_t arrayFindVectorNotEqual(const SharedArray<Vector4>* array, Vector4 v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!vectorEquals(array->data[i], v)) return i;
    return -1;
}

int32_t arrayFindValueEqual(const SharedArray<Value>* array, Value v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (valueEquals(v, array->data[i])) return i;
    return -1;
}

int32_t arrayFindValueNotEqual(const SharedArray<Value>* array, Value v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!valueEquals(v, array->data[i])) return i;
    return -1;
}

void arrayCopyVectors(const SharedArray<Vector4>* source, SharedArray<Vector4>* target) {
    arrayCopy(*target, *source);
}

void arrayAllocInts(ArrayCell* header, int32_t n) {
    SharedArray<int32_t>* a = reinterpret_cast<SharedArray<int32_t>*>(header);
    // Releasing reads the header, so it must already be initialised.
    arrayRelease(*a);
    arrayInit(*a, n);
}
