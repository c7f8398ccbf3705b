#pragma once
// Small pieces every library built-in uses: its arguments as Values, results
// that are an argument itself or a fresh temporary array, and element counts
// of array cells.
#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "core/memory.h"
#include "script/call_record.h"
#include "script/conversions.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

inline int32_t builtinArgCount(const CallRecord* record) { return record->args.count; }

// Elements an array cell really holds: none without a block.
inline int32_t builtinCellCount(const ArrayCell* cell) { return cell->data && cell->count > 0 ? cell->count : 0; }
template <typename T>
inline int32_t builtinArrayCount(const SharedArray<T>* a) {
    return a->data && a->count > 0 ? a->count : 0;
}

// The call's value is this Value itself (its type and its cell).
inline void builtinResultValue(CallRecord* record, Value v) {
    record->resultType = v.payload ? v.type : typeNone;
    record->result = v.payload;
}

inline void builtinResultArg(CallRecord* record, int32_t i) { builtinResultValue(record, callArg(i, record)); }

// A temporary array of the type with n elements (contents undefined), set as
// the call's result; the caller fills the returned data.
inline void* builtinResultArray(CallRecord* record, uint32_t arrayType, int32_t n) {
    Value t = tempOfType(arrayType);
    ArrayCell* cell = valueArrayCell(t);
    arrayCellPrepare(cell, n, elementSizeByType[arrayType]);
    builtinResultValue(record, t);
    return cell->data;
}

template <typename T>
inline T* builtinResultTyped(CallRecord* record, uint32_t arrayType, int32_t n) {
    return static_cast<T*>(builtinResultArray(record, arrayType, n));
}
