#include "script/integer_path.h"

#include <climits>

#include "core/int_math.h"
#include "script/convert_path.h"
#include "script/element_path.h"
#include "script/float_path.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/path_operands.h"
#include "script/quiet_nodes.h"

namespace {

using namespace pathOperands;

constexpr IntPathResult notInteger = {0, false};

inline IntPathResult integerOf(Value v) {
    if (v.type != typeInteger || !v.payload) return notInteger;
    return {*valueIntegerCell(v), true};
}

IntPathResult intPathLocal(ExecFrame* frame, CodeNode* node) {
    Value v;
    return localOf(node, frame, &v) ? integerOf(v) : notInteger;
}

IntPathResult intPathConstant(ExecFrame*, CodeNode* node) { return integerOf(node->value); }

// An operand's kind, from its own path.
OperandKind operandKindOf(const CodeNode* node) {
    if (node->intPath == intPathLocal) return operandLocal;
    if (node->intPath == intPathConstant) return operandConstant;
    return operandPath;
}

template <OperandKind kind>
[[gnu::always_inline]] inline IntPathResult operandRead(ExecFrame* frame, CodeNode* node) {
    if constexpr (kind == operandLocal) return intPathLocal(frame, node);
    if constexpr (kind == operandConstant) return integerOf(node->value);
    IntPathHandler path = node->intPath;
    return path ? path(frame, node) : notInteger;
}

template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult intPathBinary(ExecFrame* frame, CodeNode* node) {
    IntPathResult a = operandRead<left>(frame, node->childA);
    if (!a.ok) return notInteger;
    IntPathResult b = operandRead<right>(frame, node->childB);
    if (!b.ok) return notInteger;
    return {integerRule<op>(a.value, b.value), true};
}

// "and", "or", "andf" and "orf" whose left decides alone leave the right
// unread: "andf" and "orf" by their rule, "and" and "or" where the right is
// quiet (script/quiet_nodes.h), so that the both-sides run it stands for
// would have given the same with it.
template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult intPathLeftDecides(ExecFrame* frame, CodeNode* node) {
    IntPathResult a = operandRead<left>(frame, node->childA);
    if (!a.ok) return notInteger;
    if (logicLeftDecides<op>(a.value)) return {integerRule<op>(a.value, 0), true};
    IntPathResult b = operandRead<right>(frame, node->childB);
    if (!b.ok) return notInteger;
    return {integerRule<op>(a.value, b.value), true};
}

// An operand of a comparison that may be an INTEGER or a FLOAT, as a local
// or a global may: read as what it holds.
struct NumberRead {
    bool ok;
    bool isFloat;
    int32_t i;
    float f;
};

[[gnu::always_inline]] inline NumberRead numberOf(Value v) {
    if (!v.payload) return {false, false, 0, 0.0f};
    if (v.type == typeInteger) return {true, false, *valueIntegerCell(v), 0.0f};
    if (v.type == typeFloat) return {true, true, 0, *valueFloatCell(v)};
    return {false, false, 0, 0.0f};
}

// Read once the comparison's integer reads have failed, so the float path
// first: paths change nothing, the order only saves a read.
template <OperandKind kind>
[[gnu::always_inline]] inline NumberRead numberRead(ExecFrame* frame, CodeNode* node) {
    if constexpr (kind == operandLocal) {
        Value v;
        return localOf(node, frame, &v) ? numberOf(v) : NumberRead{false, false, 0, 0.0f};
    }
    if constexpr (kind == operandConstant) return numberOf(node->value);
    if (FloatPathHandler path = node->floatPath) {
        FloatPathResult r = path(frame, node);
        if (r.ok) return {true, true, 0, r.value};
    }
    if (IntPathHandler path = node->intPath) {
        IntPathResult r = path(frame, node);
        if (r.ok) return {true, false, r.value, 0.0f};
    }
    return {false, false, 0, 0.0f};
}

// Two integers compare as integers; a FLOAT on the left compares with a
// FLOAT or an INTEGER read as a float, by the IEEE rules ("<>" is the
// negation of "==", so it holds for a NaN), as the float paths do. An
// INTEGER on the left of a FLOAT is left to the operator.
template <uint16_t op>
[[gnu::always_inline]] inline IntPathResult compareRead(NumberRead a, NumberRead b) {
    if (!a.ok || !b.ok) return notInteger;
    if (!a.isFloat) {
        if (b.isFloat) return notInteger;
        return {integerRule<op>(a.i, b.i), true};
    }
    return {compareRule<op>(a.f, b.isFloat ? b.f : numberAsFloat(b.i)) ? 1 : 0, true};
}

constexpr bool isEquality(uint16_t op) { return op == opIdEqual || op == opIdNotEqual; }

// "==" and "<>" of a REFERENCE with a REFERENCE or none, or of an INSTANCE
// with an INSTANCE or none, as the operator compares them: by the objects
// they name while those live, a gone one as null. None on the left equals
// nothing and differs from nothing. Not ok for any other pair.
template <uint16_t op>
IntPathResult handlesCompare(Value a, Value b) {
    if (a.type == typeNone) return {0, true};
    if ((a.type != typeReference && a.type != typeInstance) || !a.payload) return notInteger;
    uint32_t right = 0;
    if (b.type == a.type && b.payload) right = handleLive(*valueHandleCell(b));
    else if (b.type != typeNone) return notInteger;
    return {(handleLive(*valueHandleCell(a)) == right) == (op == opIdEqual) ? 1 : 0, true};
}

// Both operands read in place (valueReadInPlace) and compared as handles.
template <uint16_t op>
[[gnu::noinline]] IntPathResult handlesCompareRead(ExecFrame* frame, CodeNode* node) {
    Value a, b;
    if (!valueReadInPlace(node->childA, frame, &a) || !valueReadInPlace(node->childB, frame, &b)) return notInteger;
    return handlesCompare<op>(a, b);
}

// An operand held in place (a local or a constant) as its Value.
template <OperandKind kind>
[[gnu::always_inline]] inline bool heldOperand(ExecFrame* frame, CodeNode* node, Value* v) {
    if constexpr (kind == operandLocal) return localOf(node, frame, v);
    *v = node->value;
    return true;
}

// Any operand through its paths, once the left's integer path has failed;
// an equality of two operands that are no numbers compares them as handles.
template <uint16_t op, OperandKind left, OperandKind right>
[[gnu::always_inline]] inline IntPathResult compareNumbersOf(ExecFrame* frame, CodeNode* node, NumberRead a) {
    IntPathResult r = a.ok ? compareRead<op>(a, numberRead<right>(frame, node->childB)) : notInteger;
    if constexpr (isEquality(op)) {
        if (!r.ok) return handlesCompareRead<op>(frame, node);
    }
    return r;
}

template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult intPathCompareNumbers(ExecFrame* frame, CodeNode* node);

// A left operand read through its paths (an element, a member, arithmetic)
// is a FLOAT or an INTEGER as its container or object holds it: a comparison
// reads first the path that gave the left its number the last time, and
// turns to the other order where the left holds the other number. At most
// one of an operand's two paths gives a number, so the order only saves a
// read.
template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult intPathCompareFloatFirst(ExecFrame* frame, CodeNode* node) {
    CodeNode* a = node->childA;
    FloatPathHandler path = a->floatPath;
    FloatPathResult f = path ? path(frame, a) : FloatPathResult{0.0f, false};
    if (!f.ok) {
        node->intPath = intPathCompareNumbers<op, left, right>;
        return intPathCompareNumbers<op, left, right>(frame, node);
    }
    return compareNumbersOf<op, left, right>(frame, node, NumberRead{true, true, 0, f.value});
}

template <uint16_t op, OperandKind left, OperandKind right>
[[gnu::noinline]] IntPathResult compareNumbersRead(ExecFrame* frame, CodeNode* node) {
    NumberRead a = numberRead<left>(frame, node->childA);
    if constexpr (left == operandPath) {
        if (a.ok && a.isFloat) node->intPath = intPathCompareFloatFirst<op, left, right>;
    }
    return compareNumbersOf<op, left, right>(frame, node, a);
}

// Most comparisons are of two INTEGERs: those are told first, by the two
// cells' types where both operands are held in place, else by the
// operands' integer paths; any other pair is read as what it holds.
template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult intPathCompareNumbers(ExecFrame* frame, CodeNode* node) {
    if constexpr (left != operandPath && right != operandPath) {
        Value a, b;
        if (!heldOperand<left>(frame, node->childA, &a) || !heldOperand<right>(frame, node->childB, &b))
            return notInteger;
        if (a.type == typeInteger && b.type == typeInteger && a.payload && b.payload)
            return {integerRule<op>(*valueIntegerCell(a), *valueIntegerCell(b)), true};
        IntPathResult r = compareRead<op>(numberOf(a), numberOf(b));
        if constexpr (isEquality(op)) {
            if (!r.ok) return handlesCompare<op>(a, b);
        }
        return r;
    } else {
        IntPathResult a = operandRead<left>(frame, node->childA);
        if (!a.ok) return compareNumbersRead<op, left, right>(frame, node);
        // An INTEGER on the left compares only with an INTEGER here.
        IntPathResult b = operandRead<right>(frame, node->childB);
        return b.ok ? IntPathResult{integerRule<op>(a.value, b.value), true} : notInteger;
    }
}

// Division by a constant as a multiplication: for a 32-bit n and d >= 2,
// with m = 2^64 / d rounded up, n / d is the high word of m * n and n mod d
// the high word of (m * n mod 2^64) * d. Negative dividends go through their
// magnitude, so the results truncate towards zero as the operator's do.
template <uint16_t op, OperandKind left>
IntPathResult intPathDivideByConstant(ExecFrame* frame, CodeNode* node) {
    IntPathResult a = operandRead<left>(frame, node->childA);
    if (!a.ok) return notInteger;
    IntPathResult b = integerOf(node->childB->value);
    if (!b.ok) return notInteger;
    int32_t d = b.value;
    if (d < 2) return {integerRule<op>(a.value, d), true};
    // The constant's cell can be written through an alias: the divisor is
    // compared on every use.
    if (d != node->divisorCached) {
        node->divisorReciprocal = UINT64_MAX / uint64_t(d) + 1;
        node->divisorCached = d;
    }
    uint32_t n = a.value < 0 ? 0u - uint32_t(a.value) : uint32_t(a.value);
    uint64_t m = node->divisorReciprocal;
    uint32_t r;
    if constexpr (op == opIdDiv)
        r = uint32_t((unsigned __int128)m * n >> 64);
    else
        r = uint32_t((unsigned __int128)(m * n) * uint32_t(d) >> 64);
    return {a.value < 0 ? int32_t(0u - r) : int32_t(r), true};
}

using elementPaths::ContainerKind;

// An INTEGERS element, or an ARRAY element that is an INTEGER.
template <OperandKind index>
[[gnu::always_inline]] inline IntPathResult integerElementOf(CodeNode* node, ExecFrame* frame, Value container) {
    if (int32_t* cell = elementPaths::elementIn<int32_t, typeIntegers, index>(node, frame, container))
        return {*cell, true};
    return integerOf(elementPaths::arrayElement<index>(node, frame, container));
}

// A member container looked for by name, out of line.
template <ContainerKind held, OperandKind index>
[[gnu::noinline]] IntPathResult intPathSubscriptFound(ExecFrame* frame, CodeNode* node) {
    Value container;
    if (!elementPaths::containerRead<held>(node->childA, frame, &container)) return notInteger;
    return integerElementOf<index>(node, frame, container);
}

template <ContainerKind held, OperandKind index>
IntPathResult intPathSubscript(ExecFrame* frame, CodeNode* node) {
    Value container;
    if (!elementPaths::containerReadQuick<held>(node->childA, frame, &container)) {
        if constexpr (elementPaths::containerIsMember(held)) return intPathSubscriptFound<held, index>(frame, node);
        return notInteger;
    }
    return integerElementOf<index>(node, frame, container);
}

template <uint16_t op>
IntPathHandler leftDecidesPath(const CodeNode* node) {
    return operandsPick(operandKindOf(node->childA), operandKindOf(node->childB),
                        []<OperandKind left, OperandKind right>() -> IntPathHandler {
                            return intPathLeftDecides<op, left, right>;
                        });
}

template <uint16_t op>
IntPathHandler binaryPath(const CodeNode* node) {
    return operandsPick(operandKindOf(node->childA), operandKindOf(node->childB),
                        []<OperandKind left, OperandKind right>() -> IntPathHandler {
                            if constexpr (operatorHas(op, formDivideByConstant) && right == operandConstant)
                                return intPathDivideByConstant<op, left>;
                            return intPathBinary<op, left, right>;
                        });
}

// "and" and "or": the left alone decides where the right is quiet.
template <uint16_t op>
IntPathHandler quietRightPath(const CodeNode* node) {
    return quietNodeIs(node->childB) ? leftDecidesPath<op>(node) : binaryPath<op>(node);
}

// Operands that may hold either number: the comparison reads what they hold.
template <uint16_t op>
IntPathHandler comparePath(const CodeNode* node) {
    if (!node->childA->floatPath && !node->childB->floatPath) return binaryPath<op>(node);
    return operandsPick(operandKindOf(node->childA), operandKindOf(node->childB),
                        []<OperandKind left, OperandKind right>() -> IntPathHandler {
                            return intPathCompareNumbers<op, left, right>;
                        });
}

IntPathHandler subscriptPath(const CodeNode* node) {
    return elementPaths::containerPick(elementPaths::containerKindOf(node->childA), operandKindOf(node->childB),
                                       []<ContainerKind held, OperandKind index>() -> IntPathHandler {
                                           return intPathSubscript<held, index>;
                                       });
}

// "-" of an INTEGER wraps: the negation of INT_MIN is INT_MIN.
IntPathResult intPathNegate(ExecFrame* frame, CodeNode* node) {
    CodeNode* a = node->childA;
    IntPathHandler path = a->intPath;
    if (!path) return notInteger;
    IntPathResult r = path(frame, a);
    return {integerNegateRule(r.value), r.ok};
}

bool unaryNegateOf(const CodeNode* node) {
    return node->kind == nodeKindUnary && operatorFamily(node->word) == ruleNegate &&
           operatorHas(node->word, formIntegerPath) && node->childA && node->handler == operatorHandlers[node->word];
}

// By operator id, the integer path chooser of a binary operator on two
// operands with integer paths, from the operator table.
using PathChooser = IntPathHandler (*)(const CodeNode*);
constexpr auto binaryChoosers = operatorTableOf<PathChooser>([]<uint16_t op>() -> PathChooser {
    if constexpr (!operatorHas(op, formIntegerPath)) return nullptr;
    else if constexpr (operatorFamily(op) == ruleComparison) return comparePath<op>;
    else if constexpr (operatorHas(op, formLeftDecides)) return leftDecidesPath<op>;
    else if constexpr (operatorHas(op, formQuietRight)) return quietRightPath<op>;
    else if constexpr (operatorFamily(op) == ruleArithmetic || operatorFamily(op) == ruleLogic) return binaryPath<op>;
    else return nullptr;
});

IntPathHandler operatorPath(const CodeNode* node) {
    const CodeNode* a = node->childA;
    const CodeNode* b = node->childB;
    uint16_t op = node->word;
    if (!a || !b || op >= operatorHandlerCount || node->handler != operatorHandlers[op]) return nullptr;
    if (operatorIsComparison(op) && !(a->intPath && b->intPath)) {
        if (IntPathHandler path = floatPathCompareChoose(node)) return path;
        bool handles = isEquality(op) && valueReadableInPlace(a) && valueReadableInPlace(b);
        return handles ? intPathCompareHandles : nullptr;
    }
    if (!b->intPath) return nullptr;
    if (op == opIdSubscript) return elementContainerReadable(a) ? subscriptPath(node) : nullptr;
    if (!a->intPath) return nullptr;
    PathChooser choose = binaryChoosers[op];
    return choose ? choose(node) : nullptr;
}

}  // namespace

IntPathResult intPathCompareHandles(ExecFrame* frame, CodeNode* node) {
    if (node->word == opIdEqual) return handlesCompareRead<opIdEqual>(frame, node);
    if (node->word == opIdNotEqual) return handlesCompareRead<opIdNotEqual>(frame, node);
    return notInteger;
}

IntPathHandler intPathChoose(const CodeNode* node) {
    if (node->handler == nodeLocal) return intPathLocal;
    // A constant keeps its type; a global's value is found after binding.
    if (node->handler == nodeConstant)
        return node->kind == nodeKindGlobal || node->value.type == typeInteger ? intPathConstant : nullptr;
    if (node->kind == nodeKindBinary) return operatorPath(node);
    if (unaryNegateOf(node)) return node->childA->intPath ? intPathNegate : nullptr;
    if (IntPathHandler path = elementCountPathChoose(node)) return path;
    return convertIntPathChoose(node);
}
