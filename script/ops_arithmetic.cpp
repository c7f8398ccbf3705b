// Arithmetic operators: "+", "-", "*", "/", "%" with their compound forms,
// the choosing "min" and "max", and "log" and "pow". The left operand decides
// the result type and how the right one is read; arrays work element by
// element with the right operand's elements reused cyclically.
#include <cmath>

#include "core/int_math.h"
#include "core/vector.h"
#include "script/float_path.h"
#include "script/element_path.h"
#include "script/integer_path.h"
#include "script/operators.h"
#include "script/ops_common.h"
#include "script/temporaries.h"

namespace {

template <uint16_t op>
Vector4 vectorApply(const Vector4& a, const Vector4& b) {
    return {floatRule<op>(a.x, b.x), floatRule<op>(a.y, b.y), floatRule<op>(a.z, b.z), floatRule<op>(a.w, b.w)};
}

// A number applied to each component by the FLOAT rule, so a NaN component
// passes on as a NaN on the left does; division multiplies by the reciprocal.
template <uint16_t op>
Vector4 vectorApplyScalar(const Vector4& a, float s) {
    if constexpr (op == opIdDiv) {
        float r = floatRule<opIdDiv>(1.0f, s);
        return vectorApply<opIdMul>(a, Vector4{r, r, r, r});
    }
    return vectorApply<op>(a, Vector4{s, s, s, s});
}

template <typename T>
struct ElementRule;
template <>
struct ElementRule<int32_t> {
    template <uint16_t op>
    static int32_t apply(int32_t a, int32_t b) { return integerRule<op>(a, b); }
};
template <>
struct ElementRule<float> {
    template <uint16_t op>
    static float apply(float a, float b) { return floatRule<op>(a, b); }
};
template <>
struct ElementRule<Vector4> {
    template <uint16_t op>
    static Vector4 apply(const Vector4& a, const Vector4& b) { return vectorApply<op>(a, b); }
};

// result[i] = left[i] op right[i mod m]; result may be left itself.
template <uint16_t op, typename T>
void elementsApply(T* result, const T* left, int32_t n, const T* right, int32_t m) {
    // The common shapes, equal lengths and one right element, run as plain
    // loops the compiler can vectorise; result may alias left, never right.
    // In place is its own loop: an overlap test would send it to the scalar form.
    if (m == n) {
        if (result == left)
            for (int32_t i = 0; i < n; i++) result[i] = ElementRule<T>::template apply<op>(result[i], right[i]);
        else
            for (int32_t i = 0; i < n; i++) result[i] = ElementRule<T>::template apply<op>(left[i], right[i]);
        return;
    }
    if (m == 1) {
        const T r = right[0];
        if (result == left)
            for (int32_t i = 0; i < n; i++) result[i] = ElementRule<T>::template apply<op>(result[i], r);
        else
            for (int32_t i = 0; i < n; i++) result[i] = ElementRule<T>::template apply<op>(left[i], r);
        return;
    }
    for (int32_t i = 0, j = 0; i < n; i++) {
        result[i] = ElementRule<T>::template apply<op>(left[i], right[j]);
        if (++j == m) j = 0;
    }
}

// INTEGERS, FLOATS and VECTORS: plain forms fill a new array of the left's
// length, compound forms write the left's own elements where they stand.
template <uint16_t op, bool compound, typename T>
Value elementWise(Value a, Value b) {
    HeldArray left(a);
    HeldArray right(opArrayAs(a.type, b));
    int32_t n = left.count;
    int32_t m = right.count;
    T* target;
    Value result;
    if (compound) {
        result = a;
        target = left.as<T>();
        // A right operand on the same block as the left would see elements
        // already written; it is read from a copy instead.
        if (m > 0 && right.data == left.data) {
            Value copy = opTempArray(a.type, m);
            memcpy(opTempData<T>(copy), right.data, size_t(m) * sizeof(T));
            right.hold(valueArrayCell(copy));
        }
    } else {
        result = opTempArray(a.type, n);
        target = opTempData<T>(result);
    }
    if (n == 0) return result;
    if (m == 0) {
        if (!compound) memcpy(static_cast<void*>(target), left.data, size_t(n) * sizeof(T));
        return result;
    }
    elementsApply<op>(target, left.as<T>(), n, right.as<T>(), m);
    return result;
}

// The operator on two operand values; a compound form writes into the
// left one's cell.
template <uint16_t op, bool compound>
Value* arithmeticValues(Value* out, Value a, Value b) {
    // Two integers, the common case, skip the type dispatch.
    if (a.type == typeInteger && b.type == typeInteger && a.payload && b.payload) {
        int32_t r = integerRule<op>(*valueIntegerCell(a), *valueIntegerCell(b));
        if (!compound) {
            *out = tempInteger(r);
            return out;
        }
        *valueIntegerCell(a) = r;
        *out = a;
        return out;
    }
    if (!valueHasCell(a)) return opSetNone(out);
    switch (a.type) {
    case typeInteger: {
        int32_t r = integerRule<op>(*valueIntegerCell(a), valueAsInteger(b));
        if (!compound) {
            *out = tempInteger(r);
            return out;
        }
        *valueIntegerCell(a) = r;
        break;
    }
    case typeFloat: {
        float r = floatRule<op>(*valueFloatCell(a), valueAsFloat(b));
        if (!compound) {
            *out = tempFloat(r);
            return out;
        }
        *valueFloatCell(a) = r;
        break;
    }
    case typeVector: {
        bool number = b.payload && (b.type == typeInteger || b.type == typeFloat);
        Vector4 r = number ? vectorApplyScalar<op>(*valueVectorCell(a), valueAsFloat(b))
                           : vectorApply<op>(*valueVectorCell(a), valueAsVector(b));
        if (!compound) {
            *out = tempVector(r.x, r.y, r.z, r.w);
            return out;
        }
        *valueVectorCell(a) = r;
        break;
    }
    case typeIntegers: *out = elementWise<op, compound, int32_t>(a, b); return out;
    case typeFloats: *out = elementWise<op, compound, float>(a, b); return out;
    case typeVectors: *out = elementWise<op, compound, Vector4>(a, b); return out;
    default:
        // Types without arithmetic: a zeroed scalar (the empty atom, null) or
        // an empty array of the left's type; compound forms leave it as it is.
        if (!compound) {
            *out = tempOfType(a.type);
            return out;
        }
        break;
    }
    *out = a;
    return out;
}

template <uint16_t op, bool compound>
Value* arithmetic(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t n;
    if (!compound && intPathTry(node, frame, &n)) {
        *out = tempInteger(n);
        return out;
    }
    float f;
    if (!compound && floatPathTry(node, frame, &f)) {
        *out = tempFloat(f);
        return out;
    }
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    return arithmeticValues<op, compound>(out, a, b);
}

// "min" and "max": between scalars the chosen operand itself, compared as
// floats (ties keep the left, a NaN picks the right); numeric arrays element
// by element into a new array.
template <uint16_t op>
Value* choose(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    if (!valueTypeValid(a.type)) return opSetNone(out);
    if (!valueIsArrayType(a.type) || !a.payload) {
        *out = choiceIsRight<op>(valueAsFloat(a), valueAsFloat(b)) ? b : a;
        return out;
    }
    switch (a.type) {
    case typeIntegers: *out = elementWise<op, false, int32_t>(a, b); return out;
    case typeFloats: *out = elementWise<op, false, float>(a, b); return out;
    case typeVectors: *out = elementWise<op, false, Vector4>(a, b); return out;
    default: *out = tempOfType(a.type); return out;
    }
}

}  // namespace

Value* arithmeticOfOperands(Value* out, const CodeNode* node, Value a, Value b) {
    // Any other id is taken for "%", whose case leaves the switch with them.
    switch (node->word) {
#define ARITHMETIC_CASE(id, ...)                                                  \
    case id:                                                                      \
        if constexpr (id != opIdMod) return arithmeticValues<id, false>(out, a, b); \
        break;
        OPERATORS_ARITHMETIC(ARITHMETIC_CASE)
#undef ARITHMETIC_CASE
    default: break;
    }
    return arithmeticValues<opIdMod, false>(out, a, b);
}

Value* opSub(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdSub, false>(out, frame, node); }
Value* opAdd(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdAdd, false>(out, frame, node); }
Value* opMul(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdMul, false>(out, frame, node); }
Value* opDiv(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdDiv, false>(out, frame, node); }
Value* opMod(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdMod, false>(out, frame, node); }
Value* opAddAssign(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdAdd, true>(out, frame, node); }
Value* opSubAssign(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdSub, true>(out, frame, node); }
Value* opMulAssign(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdMul, true>(out, frame, node); }
Value* opDivAssign(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdDiv, true>(out, frame, node); }
Value* opModAssign(Value* out, ExecFrame* frame, CodeNode* node) { return arithmetic<opIdMod, true>(out, frame, node); }
Value* opMin(Value* out, ExecFrame* frame, CodeNode* node) { return choose<opIdMin>(out, frame, node); }
Value* opMax(Value* out, ExecFrame* frame, CodeNode* node) { return choose<opIdMax>(out, frame, node); }

Value* opLog(Value* out, ExecFrame* frame, CodeNode* node) {
    float x = valueAsFloat(opEval(node->childA, frame));
    float base = valueAsFloat(opEval(node->childB, frame));
    *out = tempFloat(float(std::log((long double)x) / std::log((long double)base)));
    return out;
}

Value* opPow(Value* out, ExecFrame* frame, CodeNode* node) {
    float x = valueAsFloat(opEval(node->childA, frame));
    float y = valueAsFloat(opEval(node->childB, frame));
    *out = tempFloat(float(std::pow(double(x), double(y))));
    return out;
}

// ---- compound steps in place ----

namespace {

// The operator's own handler, out of line: the step's paths then need no
// frame of their own.
template <uint16_t op>
[[gnu::noinline]] Value* stepGeneral(Value* out, ExecFrame* frame, CodeNode* node) {
    return arithmetic<op, true>(out, frame, node);
}

}  // namespace

namespace {

// An INTEGERS element stepped by an INTEGER, a FLOATS one by a FLOAT or an
// INTEGER read as a float, as the operator reads the right side; false,
// having changed nothing, for any other element or where the right side's
// paths cannot read it. Paths run no script and change nothing.
template <uint16_t op>
[[gnu::always_inline]] inline bool elementStep(ElementTarget element, CodeNode* right, ExecFrame* frame) {
    int32_t n;
    if (element.type == typeInteger) {
        if (!intPathEval(right, frame, &n)) return false;
        auto* cell = static_cast<int32_t*>(element.cell);
        *cell = integerRule<op>(*cell, n);
        return true;
    }
    if (element.type != typeFloat) return false;
    float f;
    if (!floatPathTry(right, frame, &f)) {
        if (!intPathEval(right, frame, &n)) return false;
        f = numberAsFloat(n);
    }
    auto* cell = static_cast<float*>(element.cell);
    *cell = floatRule<op>(*cell, f);
    return true;
}

// Two literal INTEGERs of one value, or one constant's cell.
inline bool sameConstant(const CodeNode* a, const CodeNode* b) {
    if (a->value.type != b->value.type || !a->value.payload || !b->value.payload) return false;
    if (a->value.payload == b->value.payload) return true;
    return a->value.type == typeInteger && *valueIntegerCell(a->value) == *valueIntegerCell(b->value);
}

inline bool sameName(const CodeNode* a, const CodeNode* b) {
    return a->value.type == typeAtom && a->value.payload && b->value.type == typeAtom && b->value.payload &&
           memberPaths::memberName(a) == memberPaths::memberName(b);
}

// Two operands that read one cell while nothing runs between them: one
// local, one constant or two literals of one INTEGER, or a member by one
// name of the running object or of one local.
bool sameHeld(const CodeNode* a, const CodeNode* b) {
    if (a->handler != b->handler) return false;
    if (a->handler == nodeLocal) return a->slot == b->slot;
    if (a->handler == nodeConstant) return a->kind == b->kind && sameConstant(a, b);
    if (a->handler == nodeSelfMember) return sameName(a, b);
    return a->handler == nodeMemberOfLocal && sameName(a, b) && a->link->slot == b->link->slot;
}

// The same where it may have changed since binding: a constant's cell can be
// written through an alias, and a member is found by the name its constant
// holds when it is read.
inline bool sameHeldNow(const CodeNode* a, const CodeNode* b) {
    if (a->handler == nodeLocal) return true;
    if (a->handler == nodeConstant) return sameConstant(a, b);
    return memberPaths::memberName(a) == memberPaths::memberName(b);
}

}  // namespace

// A path that fails leaves the whole step to the operator.
template <uint16_t op>
static Value* opStepElementUnread(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container;
    if (elementStep<op>(elementTargetOf(node->childA, frame, &container), node->childB, frame)) return opSetNone(out);
    return stepGeneral<op>(out, frame, node);
}

// "e = e op x" as a statement, both e one element: it is found once and
// stepped as "e op= x" steps it, which gives what the source's path and the
// store would. Anything else goes to the assignment's element form.
template <uint16_t op>
static Value* opAssignElementStep(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* target = node->childA;
    CodeNode* source = node->childB;
    if (sameHeldNow(target->childA, source->childA->childA) && sameHeldNow(target->childB, source->childA->childB)) {
        Value container;
        if (elementStep<op>(elementTargetOf(target, frame, &container), source->childB, frame)) return opSetNone(out);
    }
    return nodeAssignElementUnread(out, frame, node);
}

constinit const std::array<NodeHandler, operatorCount> elementStepForms =
    operatorTableOf<NodeHandler>([]<uint16_t op>() -> NodeHandler {
        if constexpr (operatorHas(op, formStepInPlace)) return opStepElementUnread<operatorStepsBy(op)>;
        else return nullptr;
    });

constinit const std::array<NodeHandler, operatorCount> elementAssignStepForms =
    operatorTableOf<NodeHandler>([]<uint16_t op>() -> NodeHandler {
        if constexpr (operatorFamily(op) == ruleArithmetic && operatorHas(operatorCompoundOf(op), formStepInPlace))
            return opAssignElementStep<op>;
        else return nullptr;
    });

NodeHandler opAssignElementStepChoose(const CodeNode* node) {
    const CodeNode* target = node->childA;
    const CodeNode* source = node->childB;
    if (node->kind != nodeKindAssign || !node->resultUnread || !target || !source || !elementPathReads(target) ||
        source->kind != nodeKindBinary || source->word >= operatorCount || !elementAssignStepForms[source->word] ||
        source->handler != operatorHandlers[source->word] || !source->childA || !source->childB ||
        !elementPathReads(source->childA))
        return nullptr;
    bool same = sameHeld(target->childA, source->childA->childA) && sameHeld(target->childB, source->childA->childB);
    return same ? elementAssignStepForms[source->word] : nullptr;
}

NodeHandler opStepChoose(const CodeNode* node) {
    const CodeNode* a = node->childA;
    const CodeNode* b = node->childB;
    if (node->kind != nodeKindBinary || !a || !b || !(b->intPath || b->floatPath)) return nullptr;
    if (node->word >= operatorHandlerCount || node->handler != operatorHandlers[node->word]) return nullptr;
    bool element = node->resultUnread && a->kind == nodeKindBinary && a->word == opIdSubscript &&
                   (a->intPath || a->floatPath) && a->childA && elementContainerReadable(a->childA);
    return element ? elementStepForms[node->word] : nullptr;
}
