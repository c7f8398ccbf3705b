#include "script/element_path.h"

#include "script/interpreter.h"
#include "script/operators.h"

namespace {

using namespace pathOperands;

constexpr FloatPathResult notFloat = {0.0f, false};

// The position operand as an INTEGER, read in place or through its path.
template <OperandKind kind>
inline IntPathResult positionRead(ExecFrame* frame, CodeNode* node) {
    Value v = node->value;
    if constexpr (kind == operandLocal) {
        if (!localOf(node, frame, &v)) return {0, false};
    }
    if constexpr (kind == operandPath) {
        IntPathHandler path = node->intPath;
        return path ? path(frame, node) : IntPathResult{0, false};
    }
    if (v.type != typeInteger || !v.payload) return {0, false};
    return {*valueIntegerCell(v), true};
}

template <OperandKind index>
float* floatsElement(CodeNode* node, ExecFrame* frame, Value* container) {
    if (!elementContainerOf(node->childA, frame, container) || container->type != typeFloats || !container->payload)
        return nullptr;
    IntPathResult position = positionRead<index>(frame, node->childB);
    if (!position.ok) return nullptr;
    const ArrayCell* cell = valueArrayCell(*container);
    int64_t i = elementPathIndex(cell, position.value);
    return i < 0 ? nullptr : static_cast<float*>(cell->data) + i;
}

// A FLOATS element, or an ARRAY element that is a FLOAT.
template <OperandKind index>
FloatPathResult floatPathSubscript(ExecFrame* frame, CodeNode* node) {
    Value container = {typeNone, nullptr};
    if (float* cell = floatsElement<index>(node, frame, &container)) return {*cell, true};
    if (container.type != typeArray || !container.payload) return notFloat;
    IntPathResult position = positionRead<index>(frame, node->childB);
    if (!position.ok) return notFloat;
    const ArrayCell* cell = valueArrayCell(container);
    int64_t i = elementPathIndex(cell, position.value);
    if (i < 0) return notFloat;
    Value v = static_cast<const Value*>(cell->data)[i];
    if (v.type != typeFloat || !v.payload) return notFloat;
    return {*valueFloatCell(v), true};
}

OperandKind positionKindOf(const CodeNode* node) {
    if (node->handler == nodeLocal) return operandLocal;
    if (node->handler == nodeConstant && node->kind != nodeKindGlobal) return operandConstant;
    return operandPath;
}

// "count x" of an array: its elements; anything else (an object counts its
// members) is left to the handler.
IntPathResult intPathCount(ExecFrame* frame, CodeNode* node) {
    Value a;
    if (!elementContainerOf(node->childA, frame, &a) || !valueIsArrayType(a.type) || !a.payload) return {0, false};
    const ArrayCell* cell = valueArrayCell(a);
    return {cell->data && cell->count > 0 ? cell->count : 0, true};
}

}  // namespace

IntPathHandler elementCountPathChoose(const CodeNode* node) {
    bool counts = node->kind == nodeKindUnary && node->word == opIdCount && node->childA &&
                  node->handler == operatorHandlers[opIdCount] && elementContainerReadable(node->childA);
    return counts ? intPathCount : nullptr;
}

FloatPathHandler elementFloatPathChoose(const CodeNode* node) {
    const CodeNode* a = node->childA;
    const CodeNode* b = node->childB;
    if (node->kind != nodeKindBinary || node->word != opIdSubscript || !a || !b ||
        node->handler != operatorHandlers[opIdSubscript] || !b->intPath || !elementContainerReadable(a))
        return nullptr;
    switch (positionKindOf(b)) {
    case operandLocal: return floatPathSubscript<operandLocal>;
    case operandConstant: return floatPathSubscript<operandConstant>;
    default: return floatPathSubscript<operandPath>;
    }
}

float* floatPathElementCell(CodeNode* subscript, ExecFrame* frame, Value* container) {
    FloatPathHandler path = subscript->floatPath;
    if (path == floatPathSubscript<operandLocal>) return floatsElement<operandLocal>(subscript, frame, container);
    if (path == floatPathSubscript<operandConstant>) return floatsElement<operandConstant>(subscript, frame, container);
    if (path == floatPathSubscript<operandPath>) return floatsElement<operandPath>(subscript, frame, container);
    return nullptr;
}
