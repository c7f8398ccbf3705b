#pragma once
// Helpers the operator files share: operand evaluation, held snapshots of
// array operands, fresh result arrays and element equality by array type.
#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "core/memory.h"
#include "script/conversions.h"
#include "script/interpreter.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

constexpr Value opNone = {typeNone, nullptr};

inline Value* opSetNone(Value* out) {
    *out = opNone;
    return out;
}

inline Value opEval(CodeNode* child, ExecFrame* frame) {
    Value scratch;
    return *nodeEval(child, &scratch, frame);
}

// An array value whose cell can be read.
inline bool opIsArray(Value v) { return valueHasCell(v) && valueIsArrayType(v.type); }

inline int32_t opCellCount(const ArrayCell* cell) { return cell->data && cell->count > 0 ? cell->count : 0; }

// An array operand's data and count, with one share of its block held while
// the operator walks it: a conversion or a branch run in between may resize
// or free the array, and a result temporary may land on the header of a
// stale operand. The snapshot keeps the elements as they were.
struct HeldArray {
    void* data = nullptr;
    int32_t count = 0;

    HeldArray() = default;
    explicit HeldArray(const ArrayCell* cell) { hold(cell); }
    explicit HeldArray(Value v) {
        if (opIsArray(v)) hold(valueArrayCell(v));
    }
    ~HeldArray() { drop(); }
    HeldArray(const HeldArray&) = delete;
    HeldArray& operator=(const HeldArray&) = delete;

    void hold(const ArrayCell* cell) {
        drop();
        count = opCellCount(cell);
        data = count > 0 ? cell->data : nullptr;
        if (data) memShare(data);
    }
    void drop() {
        if (data && memRelease(data)) memFree(data);
        data = nullptr;
        count = 0;
    }
    template <typename T>
    T* as() const {
        return static_cast<T*>(data);
    }
};

// The array as the given array type: its own header when it has the type,
// else a temporary holding the conversion.
inline ArrayCell* opArrayAs(uint32_t arrayType, Value v) {
    if (v.type == arrayType && v.payload) return valueArrayCell(v);
    Value t = tempOfType(arrayType);
    valueToArrayType(arrayType, valueArrayCell(t), v);
    return valueArrayCell(t);
}

// A fresh array temporary of the type with n elements, its block its own;
// the contents are the caller's to write, and the caller may lower the count
// afterwards (results are sized to their upper bound once, never grown).
// Counts that come from script numbers are checked against the element
// limit by the caller; counts of existing arrays need no check.
inline Value opTempArray(uint32_t arrayType, int32_t n) {
    Value t = tempOfType(arrayType);
    ArrayCell* cell = valueArrayCell(t);
    arrayCellPrepare(cell, n < 0 ? 0 : n, elementSizeByType[arrayType]);
    return t;
}

// An ARRAY temporary of n none Values.
inline Value opTempValues(int32_t n) {
    Value t = opTempArray(typeArray, n);
    if (n > 0) memset(valueArrayCell(t)->data, 0, size_t(n) * sizeof(Value));
    return t;
}

template <typename T>
inline T* opTempData(Value t) {
    return static_cast<T*>(valueArrayCell(t)->data);
}

inline void opSetCount(Value t, int32_t n) { valueArrayCell(t)->count = n; }

// One more owner of an array's block, held by a temporary: element views
// handed out into it stay readable until the temporaries are reset, even if
// the array itself is resized or freed meanwhile.
inline void opPinInTemporaries(uint32_t arrayType, const ArrayCell* cell) {
    if (cell->data) tempArrayFrom(arrayType, cell);
}

// ---- element equality by array type ----
// INTEGERS and ATOMS by word; REFERENCES and INSTANCES by word, a handle
// whose object is gone counting as null; FLOATS as floats; VECTORS all four
// components; ARRAY by valueEquals.

struct WordElements {
    using T = uint32_t;
    static bool equal(T a, T b) { return a == b; }
};
struct HandleElements {
    using T = uint32_t;
    static bool equal(T a, T b) { return a == b || (!handleLive(a) && !handleLive(b)); }
};
struct FloatElements {
    using T = float;
    static bool equal(T a, T b) { return a == b; }
};
struct VectorElements {
    using T = Vector4;
    static bool equal(const T& a, const T& b) { return vectorEquals(a, b); }
};
struct ValueElements {
    using T = Value;
    static bool equal(const T& a, const T& b) { return valueEquals(a, b); }
};

// Calls f with the element kind of the array type.
template <typename F>
inline decltype(auto) opByElementKind(uint32_t arrayType, F&& f) {
    switch (arrayType) {
    case typeIntegers:
    case typeAtoms: return f(WordElements{});
    case typeReferences:
    case typeInstances: return f(HandleElements{});
    case typeFloats: return f(FloatElements{});
    case typeVectors: return f(VectorElements{});
    default: return f(ValueElements{});
    }
}

// Index of the first element equal to v, -1 when none.
template <typename K>
inline int32_t opFind(const typename K::T* data, int32_t n, const typename K::T& v) {
    for (int32_t i = 0; i < n; i++)
        if (K::equal(data[i], v)) return i;
    return -1;
}

// Index of the first element not equal to v, -1 when none.
template <typename K>
inline int32_t opFindOther(const typename K::T* data, int32_t n, const typename K::T& v) {
    for (int32_t i = 0; i < n; i++)
        if (!K::equal(data[i], v)) return i;
    return -1;
}
