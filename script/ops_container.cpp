// Container operators: count, reversal, distinct elements, element truth,
// positions of the smallest and largest element, the last element, the set
// operators, the searches and concatenation. Membership is a probe of a hash
// index keyed by the element equality of the array type, so these cost the
// sum of the counts, not their product. Every array result is sized once to
// its upper bound and its count set when it is filled.
#include "script/element_index.h"
#include "script/object_services.h"
#include "script/operators.h"
#include "script/ops_common.h"
#include "script/script_limits.h"
#include "script/step_budget.h"
#include "script/temporaries.h"

namespace {

VariableSet* objectMembers(Value v) {
    uint32_t object = handleLive(*valueHandleCell(v));
    return object ? objectServices.members(object) : nullptr;
}

// Calls f with the element type of an array type's storage.
template <typename F>
void byStorage(uint32_t arrayType, F&& f) {
    switch (arrayType) {
    case typeArray: f(Value{}); return;
    case typeVectors: f(Vector4{}); return;
    case typeFloats: f(float{}); return;
    default: f(uint32_t{}); return;
    }
}

}  // namespace

// ---- unary ----

Value* opCount(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    int32_t n = 0;
    if (opIsArray(a)) {
        n = opCellCount(valueArrayCell(a));
    } else if (valueHasCell(a) && a.type == typeReference) {
        VariableSet* members = objectMembers(a);
        n = members ? variableSetCount(members) : 0;
    }
    *out = tempInteger(n);
    return out;
}

Value* opFlip(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    *out = a;
    if (!opIsArray(a)) return out;
    HeldArray source(a);
    byStorage(a.type, [&](auto element) {
        using T = decltype(element);
        int32_t n = source.count;
        Value result = opTempArray(a.type, n);
        T* to = opTempData<T>(result);
        const T* from = source.as<T>();
        for (int32_t i = 0; i < n; i++) to[i] = from[n - 1 - i];
        *out = result;
    });
    return out;
}

namespace {

// Appends to to[*k] each element of from that no element already there
// equals; seen indexes to by position.
template <typename K>
void appendUnseen(ElementIndex<K>* seen, typename K::T* to, int32_t* k, const typename K::T* from, int32_t n,
                  const CodeNode* site) {
    auto at = [to](int32_t i) -> const typename K::T& { return to[i]; };
    uint64_t h;
    for (int32_t i = 0; i < n && scriptStepTakeEvery(i, site); i++) {
        // An element that equals nothing is never found, so always goes in.
        if (elementHashOf<K>(from[i], &h) && seen->insert(from[i], h, *k, at) >= 0) continue;
        to[(*k)++] = from[i];
    }
}

}  // namespace

Value* opDistinct(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    if (!opIsArray(a) || a.type == typeInstances) return opSetNone(out);
    HeldArray source(a);
    opByElementKind(a.type, [&](auto kind) {
        using K = decltype(kind);
        using T = typename K::T;
        Value result = opTempArray(a.type, source.count);
        T* to = opTempData<T>(result);
        ElementIndex<K> seen(source.count);
        int32_t k = 0;
        appendUnseen<K>(&seen, to, &k, source.as<T>(), source.count, node);
        opSetCount(result, k);
        *out = result;
    });
    return out;
}

static bool vectorTrue(const Vector4& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || v.w != 0.0f; }

static bool elementTrue(uint32_t arrayType, const void* data, int32_t i) {
    switch (arrayType) {
    case typeIntegers:
    case typeAtoms: return static_cast<const uint32_t*>(data)[i] != 0;
    case typeReferences: return handleLive(static_cast<const uint32_t*>(data)[i]) != 0;
    case typeFloats: return static_cast<const float*>(data)[i] != 0.0f;  // a NaN is true
    case typeVectors: return vectorTrue(static_cast<const Vector4*>(data)[i]);
    default: {
        Value e = static_cast<const Value*>(data)[i];
        return e.type == typeInteger && e.payload ? *valueIntegerCell(e) != 0 : valueToBool(e);
    }
    }
}

// Truth as -1 (all bits set) or 0.
Value* opBool(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    if (!opIsArray(a) || a.type == typeInstances) {
        *out = tempInteger(valueHasCell(a) && valueTruth(&a) ? -1 : 0);
        return out;
    }
    HeldArray source(a);
    if (source.count == 0) return opSetNone(out);
    Value result = opTempArray(typeIntegers, source.count);
    int32_t* to = opTempData<int32_t>(result);
    for (int32_t i = 0; i < source.count; i++) to[i] = elementTrue(a.type, source.data, i) ? -1 : 0;
    *out = result;
    return out;
}

namespace {

template <bool smallest, typename T>
bool better(const T& candidate, const T& best) {
    return smallest ? candidate < best : candidate > best;
}

template <bool smallest>
bool betterVector(const Vector4& c, const Vector4& b) {
    return better<smallest>(c.x, b.x) && better<smallest>(c.y, b.y) && better<smallest>(c.z, b.z) &&
           better<smallest>(c.w, b.w);
}

// Position of the first element no later element strictly beats.
template <bool smallest, typename T, typename Better>
int32_t bestPosition(const T* data, int32_t n, Better beats) {
    int32_t best = 0;
    for (int32_t i = 1; i < n; i++)
        if (beats(data[i], data[best])) best = i;
    return best + 1;
}

template <bool smallest>
Value* extremeIndex(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    if (!opIsArray(a)) return opSetNone(out);
    HeldArray source(a);
    if (source.count == 0) return opSetNone(out);
    int32_t n = source.count;
    int32_t pos;
    switch (a.type) {
    case typeIntegers: pos = bestPosition<smallest>(source.as<int32_t>(), n, better<smallest, int32_t>); break;
    case typeFloats: pos = bestPosition<smallest>(source.as<float>(), n, better<smallest, float>); break;
    case typeVectors: pos = bestPosition<smallest>(source.as<Vector4>(), n, betterVector<smallest>); break;
    default: return opSetNone(out);
    }
    *out = tempInteger(pos);
    return out;
}

}  // namespace

Value* opMinIndex(Value* out, ExecFrame* frame, CodeNode* node) { return extremeIndex<true>(out, frame, node); }
Value* opMaxIndex(Value* out, ExecFrame* frame, CodeNode* node) { return extremeIndex<false>(out, frame, node); }

// The last element itself: a write through the result changes the array.
Value* opLast(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    *out = a;
    if (!valueHasCell(a)) return out;
    if (a.type == typeReference) {
        if (!handleLive(*valueHandleCell(a))) return out;  // null: the operand itself
        VariableSet* members = objectMembers(a);
        int32_t n = members ? variableSetCount(members) : 0;
        *out = n > 0 ? variableSetValueAt(members, n - 1) : opNone;
        return out;
    }
    if (!valueIsArrayType(a.type)) return out;
    ArrayCell* cell = valueArrayCell(a);
    int32_t n = opCellCount(cell);
    if (n == 0) return opSetNone(out);
    if (a.type == typeArray) {
        *out = static_cast<Value*>(cell->data)[n - 1];
        return out;
    }
    opPinInTemporaries(a.type, cell);
    *out = valueArrayElement(a.type, cell->data, n - 1);
    return out;
}

// ---- set operators ----

namespace {

// The array type both sides are read as; none for left types without sets.
uint32_t setTypeOf(Value a) {
    if (!valueHasCell(a)) return typeNone;
    if (a.type >= typeInteger && a.type <= typeReference) return arrayTypeOf(a.type);
    if (a.type >= typeArray && a.type <= typeReferences) return a.type;
    return typeNone;
}

template <uint16_t op>
Value* setOperator(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    uint32_t type = setTypeOf(a);
    if (type == typeNone) return opSetNone(out);
    // The left is read first: converting the right into references may run
    // "new" branches of static instances that change the left's array.
    HeldArray left(opArrayAs(type, a));
    HeldArray right(opArrayAs(type, b));
    int64_t bound = op == opIdCaretAdd ? int64_t(left.count) + right.count : left.count;
    if (!scriptCountFits(bound)) bound = 0;
    opByElementKind(type, [&](auto kind) {
        using K = decltype(kind);
        using T = typename K::T;
        Value result = opTempArray(type, int32_t(bound));
        T* to = opTempData<T>(result);
        const T* l = left.as<T>();
        const T* r = right.as<T>();
        int32_t k = 0;
        if (bound > 0) {
            if (op == opIdCaretAdd) {
                ElementIndex<K> seen(bound);
                appendUnseen<K>(&seen, to, &k, l, left.count, node);
                appendUnseen<K>(&seen, to, &k, r, right.count, node);
            } else {
                PositionIndex<K> inRight(r, right.count, node);
                for (int32_t i = 0; i < left.count && scriptStepTakeEvery(i, node); i++)
                    if ((inRight.find(l[i]) >= 0) == (op == opIdCaretMul)) to[k++] = l[i];
            }
        }
        opSetCount(result, k);
        *out = result;
    });
    return out;
}

}  // namespace

Value* opIntersect(Value* out, ExecFrame* frame, CodeNode* node) { return setOperator<opIdCaretMul>(out, frame, node); }
Value* opDifference(Value* out, ExecFrame* frame, CodeNode* node) { return setOperator<opIdCaretSub>(out, frame, node); }
Value* opUnion(Value* out, ExecFrame* frame, CodeNode* node) { return setOperator<opIdCaretAdd>(out, frame, node); }

// ---- searches ----

namespace {

// A scalar left read as one element of the searched type, into probe.
void probeOf(uint32_t type, Value a, void* probe) {
    switch (type) {
    case typeIntegers: *static_cast<int32_t*>(probe) = valueAsInteger(a); return;
    case typeFloats: *static_cast<float*>(probe) = valueAsFloat(a); return;
    case typeVectors: *static_cast<Vector4*>(probe) = valueAsVector(a); return;
    case typeReferences: *static_cast<uint32_t*>(probe) = a.payload ? handleLive(*valueHandleCell(a)) : 0; return;
    case typeArray: *static_cast<Value*>(probe) = a; return;
    default: *static_cast<Atom*>(probe) = valueAsAtom(a); return;
    }
}

// scan, nscan: positions of the right's elements that do (not) occur in
// the left; an empty left lists nothing for either.
template <uint16_t op, typename K>
Value scanPositions(const HeldArray& left, const HeldArray& right, const CodeNode* node) {
    using T = typename K::T;
    int32_t n = left.count > 0 ? right.count : 0;
    Value result = opTempArray(typeIntegers, n);
    int32_t* to = opTempData<int32_t>(result);
    const T* l = left.as<T>();
    const T* r = right.as<T>();
    PositionIndex<K> inLeft(l, n > 0 ? left.count : 0, node);
    int32_t k = 0;
    for (int32_t i = 0; i < n && scriptStepTakeEvery(i, node); i++)
        if ((inLeft.find(r[i]) >= 0) == (op == opIdScan)) to[k++] = i + 1;
    opSetCount(result, k);
    return result;
}

// in: for each left element the position of the first equal right element.
template <typename K>
Value inPositions(const HeldArray& left, const HeldArray& right, const CodeNode* node) {
    using T = typename K::T;
    Value result = opTempArray(typeIntegers, left.count);
    int32_t* to = opTempData<int32_t>(result);
    PositionIndex<K> firstInRight(right.as<T>(), left.count > 0 ? right.count : 0, node);
    int32_t i = 0;
    for (; i < left.count && scriptStepTakeEvery(i, node); i++) to[i] = firstInRight.find(left.as<T>()[i]) + 1;
    opSetCount(result, i);
    return result;
}

// nin: the position of the first right element unequal to some left
// element, taken at the first left element that has one; none otherwise.
// A left element unequal to the first right element is answered by it; one
// equal to it equals exactly the right elements that equal the first, so
// its answer is the first right element unlike the first.
template <typename K>
Value notInPosition(const HeldArray& left, const HeldArray& right) {
    using T = typename K::T;
    if (right.count == 0) return opNone;
    const T* r = right.as<T>();
    int32_t unlikeFirst = opFindOther<K>(r, right.count, r[0]);
    for (int32_t i = 0; i < left.count; i++) {
        if (!K::equal(r[0], left.as<T>()[i])) return tempInteger(1);
        if (unlikeFirst >= 0) return tempInteger(unlikeFirst + 1);
    }
    return opNone;
}

template <uint16_t op>
Value* searchOperator(Value* out, ExecFrame* frame, CodeNode* node) {
    Value b = opEval(node->childB, frame);
    if (!opIsArray(b)) return opSetNone(out);
    Value a = opEval(node->childA, frame);
    if (b.type == typeInstances) {
        *out = op == opIdIn || op == opIdNotIn ? tempInteger(0) : opNone;
        return out;
    }
    uint32_t type = b.type;
    // References are matched as objects only against references; anything
    // else is matched against the names of their classes.
    if (type == typeReferences && a.type != typeReference && a.type != typeReferences) type = typeAtoms;
    bool scalarLeft = !opIsArray(a);
    HeldArray right(opArrayAs(type, b));
    return opByElementKind(type, [&](auto kind) {
        using K = decltype(kind);
        using T = typename K::T;
        if (scalarLeft && (op == opIdIn || op == opIdNotIn)) {
            alignas(16) unsigned char bytes[sizeof(Value) > sizeof(Vector4) ? sizeof(Value) : sizeof(Vector4)] = {};
            probeOf(type, a, bytes);
            T probe;
            memcpy(static_cast<void*>(&probe), bytes, sizeof(T));
            int32_t i = op == opIdIn ? opFind<K>(right.as<T>(), right.count, probe)
                                       : opFindOther<K>(right.as<T>(), right.count, probe);
            *out = tempInteger(i + 1);
            return out;
        }
        HeldArray left(opArrayAs(type, a));
        if (op == opIdScan || op == opIdNotScan)
            *out = scanPositions<op, K>(left, right, node);
        else if (op == opIdIn)
            *out = inPositions<K>(left, right, node);
        else
            *out = notInPosition<K>(left, right);
        return out;
    });
}

}  // namespace

Value* opScan(Value* out, ExecFrame* frame, CodeNode* node) { return searchOperator<opIdScan>(out, frame, node); }
Value* opNotScan(Value* out, ExecFrame* frame, CodeNode* node) { return searchOperator<opIdNotScan>(out, frame, node); }
Value* opIn(Value* out, ExecFrame* frame, CodeNode* node) { return searchOperator<opIdIn>(out, frame, node); }
Value* opNotIn(Value* out, ExecFrame* frame, CodeNode* node) { return searchOperator<opIdNotIn>(out, frame, node); }

// ---- concatenation ----

// An array left keeps its type; a scalar left takes an array right's type,
// or with a scalar right its own array type; none with a scalar gives an
// empty ARRAY.
Value* opAppend(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    uint32_t type;
    if (opIsArray(a))
        type = a.type;
    else if (opIsArray(b))
        type = b.type;
    else if (valueHasCell(a))
        type = arrayTypeOf(a.type);
    else {
        *out = opTempArray(typeArray, 0);
        return out;
    }
    HeldArray left(opArrayAs(type, a));
    HeldArray right(opArrayAs(type, b));
    int64_t total = int64_t(left.count) + right.count;
    if (!scriptCountFits(total)) total = 0;
    Value result = opTempArray(type, int32_t(total));
    if (total > 0) {
        size_t size = size_t(elementSizeByType[type]);
        char* to = opTempData<char>(result);
        if (left.count) memcpy(to, left.data, size * size_t(left.count));
        if (right.count) memcpy(to + size * size_t(left.count), right.data, size * size_t(right.count));
    }
    *out = result;
    return out;
}
