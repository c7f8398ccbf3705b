// Type constructors (node kind 27): a new temporary of a named type from the
// operands, a scalar from the first, an array by concatenating them all.
// The node handlers are declared with the interpreter's.
#include <cstring>

#include "core/limits.h"
#include "script/conversions.h"
#include "script/interpreter.h"
#include "script/script_limits.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static constexpr Value valueNone = {typeNone, nullptr};

namespace {

Value firstOperand(CodeNode* node, ExecFrame* frame, Value* scratch) {
    return node->childB ? *nodeEval(node->childB, scratch, frame) : valueNone;
}

// A scalar: the first operand converted, in a new temporary.
template <typename T, T (*convert)(Value), Value (*make)(T)>
Value* constructScalar(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    *out = make(convert(firstOperand(node, frame, &s)));
    return out;
}

// Temporaries holding the converted operand.
Value holdingVector(Vector4 v) { return tempVector(v.x, v.y, v.z, v.w); }

Value holdingReference(uint32_t handle) {
    Value v = tempReference();
    *valueHandleCell(v) = handle;
    return v;
}

Value holdingInstance(uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    return v;
}

constexpr NodeHandler constructInteger = constructScalar<int32_t, valueAsInteger, tempInteger>;
constexpr NodeHandler constructFloat = constructScalar<float, valueAsFloat, tempFloat>;
constexpr NodeHandler constructVector = constructScalar<Vector4, valueAsVector, holdingVector>;
constexpr NodeHandler constructAtom = constructScalar<Atom, valueAsAtom, tempAtom>;
constexpr NodeHandler constructReference = constructScalar<uint32_t, valueAsReference, holdingReference>;
constexpr NodeHandler constructInstance = constructScalar<uint32_t, valueToInstance, holdingInstance>;

// Whether count more elements still fit in one script array.
bool fits(int32_t have, int32_t more) { return scriptCountFits(int64_t(have) + int64_t(more)); }

// ARRAY: every operand as views, scalars as themselves.
Value* constructArray(Value* out, ExecFrame* frame, CodeNode* node) {
    Value result = tempArray(0);
    SharedArray<Value>* to = valueValuesCell(result);
    for (CodeNode* operand = node->childB; operand; operand = operand->next) {
        Value s;
        Value v = *nodeEval(operand, &s, frame);
        SharedArray<Value>* views = valueGetArray(v);
        if (!fits(to->count, views->count)) continue;
        int32_t n = views->count;
        if (n == 0) continue;
        Value* slots = valueArrayAppend(to, n);
        memcpy(static_cast<void*>(slots), views->data, sizeof(Value) * size_t(n));
    }
    *out = result;
    return out;
}

template <typename T>
void appendCells(SharedArray<T>* to, const SharedArray<T>* from) {
    int32_t n = from->count;
    if (n <= 0 || !from->data) return;
    T* slots = arrayGrow(*to, n);
    memcpy(static_cast<void*>(slots), from->data, sizeof(T) * size_t(n));
}

// A typed array: every operand converted to the type, concatenated.
template <typename T, uint32_t type>
Value* constructTyped(Value* out, ExecFrame* frame, CodeNode* node) {
    Value result = tempOfType(type);
    Value scratch = tempOfType(type);
    SharedArray<T>* to = valueTypedCell<T>(result);
    for (CodeNode* operand = node->childB; operand; operand = operand->next) {
        Value s;
        Value v = *nodeEval(operand, &s, frame);
        valueToArrayType(type, valueArrayCell(scratch), v);
        SharedArray<T>* from = valueTypedCell<T>(scratch);
        if (fits(to->count, from->count)) appendCells(to, from);
    }
    arrayCellRelease(valueArrayCell(scratch));
    *out = result;
    return out;
}

constexpr NodeHandler constructIntegers = constructTyped<int32_t, typeIntegers>;
constexpr NodeHandler constructFloats = constructTyped<float, typeFloats>;
constexpr NodeHandler constructVectors = constructTyped<Vector4, typeVectors>;
constexpr NodeHandler constructAtoms = constructTyped<Atom, typeAtoms>;
constexpr NodeHandler constructReferences = constructTyped<uint32_t, typeReferences>;
constexpr NodeHandler constructInstances = constructTyped<uint32_t, typeInstances>;

}  // namespace

const NodeHandler constructorHandlers[valueTypeCount] = {
    constructInteger,    // 0 none
    constructInteger,    // 1 INTEGER
    constructFloat,      // 2 FLOAT
    constructVector,     // 3 VECTOR
    constructAtom,       // 4 ATOM
    constructReference,  // 5 REFERENCE
    constructInstance,   // 6 INSTANCE
    constructArray,      // 7 ARRAY
    constructIntegers,   // 8 INTEGERS
    constructFloats,     // 9 FLOATS
    constructVectors,    // 10 VECTORS
    constructAtoms,      // 11 ATOMS
    constructReferences, // 12 REFERENCES
    constructInstances,  // 13 INSTANCES
};
