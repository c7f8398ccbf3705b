// Comparison operators. Between scalars they give INTEGER 1 or 0; with an
// array on the left they give the 1-based positions of the left's elements
// for which the comparison holds, the right's elements reused cyclically.
#include <type_traits>

#include "script/integer_path.h"
#include "script/operators.h"
#include "script/ops_common.h"
#include "script/temporaries.h"

namespace {

constexpr bool isOrdering(uint16_t op) { return op != opIdEqual && op != opIdNotEqual; }

// Orderings must hold for each of the four components.
template <uint16_t op>
bool holdsVector(const Vector4& a, const Vector4& b) {
    if constexpr (op == opIdEqual) return vectorEquals(a, b);
    if constexpr (op == opIdNotEqual) return !vectorEquals(a, b);
    return compareRule<op>(a.x, b.x) && compareRule<op>(a.y, b.y) && compareRule<op>(a.z, b.z) && compareRule<op>(a.w, b.w);
}

template <uint16_t op, typename T>
bool holdsElement(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, Vector4>) return holdsVector<op>(a, b);
    else return compareRule<op>(a, b);
}

// The list of i + 1 for every i of the left at which test(left[i], right[i
// mod m]) holds; empty when the right has no elements.
template <typename T, typename Test>
Value positions(const T* left, int32_t n, const T* right, int32_t m, Test test) {
    if (m == 0) n = 0;
    Value result = opTempArray(typeIntegers, n);
    int32_t* out = opTempData<int32_t>(result);
    int32_t k = 0;
    for (int32_t i = 0, j = 0; i < n; i++) {
        if (test(left[i], right[j])) out[k++] = i + 1;
        if (++j == m) j = 0;
    }
    opSetCount(result, k);
    return result;
}

// Both sides read as the array type T, compared by test.
template <typename T, typename Test>
Value positionsAs(uint32_t arrayType, Value a, Value b, Test test) {
    HeldArray left(opArrayAs(arrayType, a));
    HeldArray right(opArrayAs(arrayType, b));
    return positions(left.as<T>(), left.count, right.as<T>(), right.count, test);
}

template <uint16_t op, typename K>
Value positionsEqualAs(uint32_t arrayType, Value a, Value b) {
    using T = typename K::T;
    return positionsAs<T>(arrayType, a, b, [](const T& x, const T& y) { return K::equal(x, y) == (op == opIdEqual); });
}

template <uint16_t op>
Value compareReferences(Value a, Value b) {
    if (b.type == typeNone || !b.payload) {
        // Against none every element is compared with null, without cycling.
        HeldArray left(a);
        Value result = opTempArray(typeIntegers, left.count);
        int32_t* out = opTempData<int32_t>(result);
        int32_t k = 0;
        for (int32_t i = 0; i < left.count; i++)
            if ((handleLive(left.as<uint32_t>()[i]) == 0) == (op == opIdEqual)) out[k++] = i + 1;
        opSetCount(result, k);
        return result;
    }
    if (b.type == typeReference || b.type == typeReferences) return positionsEqualAs<op, HandleElements>(typeReferences, a, b);
    // Anything else compares the class names of the left's objects.
    return positionsEqualAs<op, WordElements>(typeAtoms, a, b);
}

template <uint16_t op>
Value compareArrays(Value a, Value b) {
    HeldArray hold(a);  // conversions of b may run scripts that touch a
    switch (a.type) {
    case typeIntegers: return positionsAs<int32_t>(typeIntegers, a, b, holdsElement<op, int32_t>);
    case typeFloats: return positionsAs<float>(typeFloats, a, b, holdsElement<op, float>);
    case typeVectors: return positionsAs<Vector4>(typeVectors, a, b, holdsElement<op, Vector4>);
    default: break;
    }
    if (isOrdering(op) || a.type == typeInstances) return opNone;
    switch (a.type) {
    case typeAtoms: return positionsEqualAs<op, WordElements>(typeAtoms, a, b);
    case typeReferences: return compareReferences<op>(a, b);
    default: return positionsEqualAs<op, ValueElements>(typeArray, a, b);
    }
}

template <uint16_t op>
bool compareScalars(Value a, Value b) {
    switch (a.type) {
    case typeInteger: return compareRule<op>(*valueIntegerCell(a), valueAsInteger(b));
    case typeFloat: return compareRule<op>(*valueFloatCell(a), valueAsFloat(b));
    case typeVector: return holdsVector<op>(*valueVectorCell(a), valueAsVector(b));
    default: break;
    }
    if (isOrdering(op)) return false;
    bool equal;
    if (a.type == typeAtom) {
        equal = *valueAtomCell(a) == valueAsAtom(b);
    } else if (a.type == typeReference) {
        uint32_t object = handleLive(*valueHandleCell(a));  // read before b's conversion can run scripts
        if (b.payload && (b.type == typeAtom || b.type == typeAtoms))
            equal = referenceClassName(object) == valueAsAtom(b);
        else
            equal = object == valueAsReference(b);
    } else if (a.type == typeInstance) {
        // The same live engine object; a destroyed one reads as none, so it equals nul.
        uint32_t object = handleLive(*valueHandleCell(a));
        equal = object == valueToInstance(b);
    } else {
        return false;
    }
    return equal == (op == opIdEqual);
}

template <uint16_t op>
Value* compare(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t n;
    if (intPathTry(node, frame, &n)) {
        *out = tempInteger(n);
        return out;
    }
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    if (a.type == typeInteger && b.type == typeInteger && a.payload && b.payload) {
        *out = tempInteger(compareRule<op>(*valueIntegerCell(a), *valueIntegerCell(b)) ? 1 : 0);
        return out;
    }
    if (opIsArray(a))
        *out = compareArrays<op>(a, b);
    else
        *out = tempInteger(valueHasCell(a) && compareScalars<op>(a, b) ? 1 : 0);
    return out;
}

}  // namespace

Value* opLess(Value* out, ExecFrame* frame, CodeNode* node) { return compare<opIdLess>(out, frame, node); }
Value* opGreater(Value* out, ExecFrame* frame, CodeNode* node) { return compare<opIdGreater>(out, frame, node); }
Value* opEqual(Value* out, ExecFrame* frame, CodeNode* node) { return compare<opIdEqual>(out, frame, node); }
Value* opNotEqual(Value* out, ExecFrame* frame, CodeNode* node) { return compare<opIdNotEqual>(out, frame, node); }
Value* opLessEqual(Value* out, ExecFrame* frame, CodeNode* node) { return compare<opIdLessEqual>(out, frame, node); }
Value* opGreaterEqual(Value* out, ExecFrame* frame, CodeNode* node) {
    return compare<opIdGreaterEqual>(out, frame, node);
}
