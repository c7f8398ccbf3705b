#include "script/float_path.h"

#include "script/convert_path.h"
#include "script/element_path.h"
#include "script/integer_path.h"
#include "script/interpreter.h"
#include "script/member_path.h"
#include "script/operators.h"
#include "script/path_operands.h"

namespace {

using namespace pathOperands;

constexpr FloatPathResult notFloat = {0.0f, false};

inline FloatPathResult floatOf(Value v) {
    if (v.type != typeFloat || !v.payload) return notFloat;
    return {*valueFloatCell(v), true};
}

// A right operand: a FLOAT, or an INTEGER read as a float.
inline FloatPathResult numberOf(Value v) {
    if (v.payload && v.type == typeInteger) return {numberAsFloat(*valueIntegerCell(v)), true};
    return floatOf(v);
}

FloatPathResult floatPathLocal(ExecFrame* frame, CodeNode* node) {
    Value v;
    return localOf(node, frame, &v) ? floatOf(v) : notFloat;
}

FloatPathResult floatPathConstant(ExecFrame*, CodeNode* node) { return floatOf(node->value); }

// A right operand that is not a local or a constant is read through its
// float path, else its integer path.

template <OperandKind kind>
inline FloatPathResult leftRead(ExecFrame* frame, CodeNode* node) {
    if constexpr (kind == operandLocal) return floatPathLocal(frame, node);
    if constexpr (kind == operandConstant) return floatOf(node->value);
    FloatPathHandler path = node->floatPath;
    return path ? path(frame, node) : notFloat;
}

template <OperandKind kind>
inline FloatPathResult rightRead(ExecFrame* frame, CodeNode* node) {
    if constexpr (kind == operandLocal) {
        Value v;
        return localOf(node, frame, &v) ? numberOf(v) : notFloat;
    }
    if constexpr (kind == operandConstant) return numberOf(node->value);
    // A float path that fails is dropped, as the operand's handler would
    // drop it: an INTEGER operand then goes to its integer path at once.
    float f;
    if (floatPathTry(node, frame, &f)) return {f, true};
    if (IntPathHandler path = node->intPath) {
        IntPathResult r = path(frame, node);
        if (r.ok) return {numberAsFloat(r.value), true};
    }
    return notFloat;
}

template <uint16_t op, OperandKind left, OperandKind right>
FloatPathResult floatPathBinary(ExecFrame* frame, CodeNode* node) {
    FloatPathResult a = leftRead<left>(frame, node->childA);
    if (!a.ok) return notFloat;
    FloatPathResult b = rightRead<right>(frame, node->childB);
    if (!b.ok) return notFloat;
    return {floatRule<op>(a.value, b.value), true};
}

OperandKind leftKindOf(const CodeNode* node) {
    if (node->floatPath == floatPathLocal) return operandLocal;
    if (node->floatPath == floatPathConstant) return operandConstant;
    return operandPath;
}

// Null when the node cannot be a right operand.
bool rightKindOf(const CodeNode* node, OperandKind* kind) {
    if (node->handler == nodeLocal) {
        *kind = operandLocal;
        return true;
    }
    if (node->handler == nodeConstant) {
        *kind = operandConstant;
        uint32_t type = node->value.type;
        return node->kind == nodeKindGlobal || type == typeFloat || type == typeInteger;
    }
    *kind = operandPath;
    return node->floatPath || node->intPath;
}

// An operator still bound to its own handler, its left operand with a float
// path and its right one readable as a number; gives the right one's kind.
bool floatOperands(const CodeNode* node, OperandKind* right) {
    const CodeNode* a = node->childA;
    const CodeNode* b = node->childB;
    if (!a || !b || node->word >= operatorHandlerCount || node->handler != operatorHandlers[node->word]) return false;
    return a->floatPath && rightKindOf(b, right);
}

template <uint16_t op>
FloatPathHandler binaryPath(const CodeNode* node, OperandKind right) {
    return operandsPick(leftKindOf(node->childA), right, []<OperandKind left, OperandKind r>() -> FloatPathHandler {
        return floatPathBinary<op, left, r>;
    });
}

// By operator id, the float path chooser of an arithmetic operator, from the
// operator table.
using PathChooser = FloatPathHandler (*)(const CodeNode*, OperandKind);
constexpr auto arithmeticChoosers = operatorTableOf<PathChooser>([]<uint16_t op>() -> PathChooser {
    if constexpr (operatorHas(op, formFloatPath) && operatorFamily(op) == ruleArithmetic) return binaryPath<op>;
    else return nullptr;
});

FloatPathHandler operatorPath(const CodeNode* node) {
    OperandKind right;
    if (!floatOperands(node, &right)) return nullptr;
    PathChooser choose = arithmeticChoosers[node->word];
    return choose ? choose(node, right) : nullptr;
}

// "-" of a FLOAT flips its sign, a NaN's too, as the operator does.
FloatPathResult floatPathNegate(ExecFrame* frame, CodeNode* node) {
    // The operand's own path may have been dropped since binding.
    CodeNode* a = node->childA;
    FloatPathHandler path = a->floatPath;
    if (!path) return notFloat;
    FloatPathResult r = path(frame, a);
    return {floatNegateRule(r.value), r.ok};
}

bool unaryNegateOf(const CodeNode* node) {
    return node->kind == nodeKindUnary && operatorFamily(node->word) == ruleNegate &&
           operatorHas(node->word, formFloatPath) && node->childA && node->handler == operatorHandlers[node->word];
}

// An operand that is no number: an equality may compare handles.
template <uint16_t op>
IntPathResult compareOtherwise(ExecFrame* frame, CodeNode* node) {
    if constexpr (op == opIdEqual || op == opIdNotEqual) return intPathCompareHandles(frame, node);
    return {0, false};
}

// Comparisons with a FLOAT on the left give INTEGER 1 or 0.
template <uint16_t op, OperandKind left, OperandKind right>
IntPathResult floatPathCompare(ExecFrame* frame, CodeNode* node) {
    FloatPathResult a = leftRead<left>(frame, node->childA);
    if (!a.ok) return compareOtherwise<op>(frame, node);
    FloatPathResult b = rightRead<right>(frame, node->childB);
    if (!b.ok) return compareOtherwise<op>(frame, node);
    return {compareRule<op>(a.value, b.value) ? 1 : 0, true};
}

template <uint16_t op>
IntPathHandler comparePath(const CodeNode* node, OperandKind right) {
    return operandsPick(leftKindOf(node->childA), right, []<OperandKind left, OperandKind r>() -> IntPathHandler {
        return floatPathCompare<op, left, r>;
    });
}

// By operator id, the chooser of a comparison's integer path from FLOATs.
using CompareChooser = IntPathHandler (*)(const CodeNode*, OperandKind);
constexpr auto compareChoosers = operatorTableOf<CompareChooser>([]<uint16_t op>() -> CompareChooser {
    if constexpr (operatorHas(op, formFloatPath) && operatorFamily(op) == ruleComparison) return comparePath<op>;
    else return nullptr;
});

}  // namespace

IntPathHandler floatPathCompareChoose(const CodeNode* node) {
    OperandKind right;
    if (!floatOperands(node, &right)) return nullptr;
    CompareChooser choose = compareChoosers[node->word];
    return choose ? choose(node, right) : nullptr;
}

FloatPathHandler floatPathChoose(const CodeNode* node) {
    if (node->handler == nodeLocal) return floatPathLocal;
    // A constant keeps its type; a global's value is found after binding.
    if (node->handler == nodeConstant)
        return node->kind == nodeKindGlobal || node->value.type == typeFloat ? floatPathConstant : nullptr;
    if (node->kind == nodeKindBinary && node->word == opIdSubscript) return elementFloatPathChoose(node);
    if (node->kind == nodeKindBinary) return operatorPath(node);
    if (unaryNegateOf(node)) return node->childA->floatPath ? floatPathNegate : nullptr;
    if (FloatPathHandler path = unaryMathFloatPathChoose(node)) return path;
    if (FloatPathHandler path = convertFloatPathChoose(node)) return path;
    return memberFloatPathChoose(node);
}
