#include "script/element_path.h"

#include "script/interpreter.h"
#include "script/operators.h"

namespace {

using namespace pathOperands;
using namespace elementPaths;

constexpr FloatPathResult notFloat = {0.0f, false};

// A FLOATS element, or an ARRAY element that is a FLOAT.
template <OperandKind index>
[[gnu::always_inline]] inline FloatPathResult floatElementOf(CodeNode* node, ExecFrame* frame, Value container) {
    if (float* cell = elementIn<float, typeFloats, index>(node, frame, container)) return {*cell, true};
    Value v = arrayElement<index>(node, frame, container);
    if (v.type != typeFloat || !v.payload) return notFloat;
    return {*valueFloatCell(v), true};
}

// A member container looked for by name, out of line.
template <ContainerKind held, OperandKind index>
[[gnu::noinline]] FloatPathResult floatPathSubscriptFound(ExecFrame* frame, CodeNode* node) {
    Value container;
    if (!containerRead<held>(node->childA, frame, &container)) return notFloat;
    return floatElementOf<index>(node, frame, container);
}

template <ContainerKind held, OperandKind index>
FloatPathResult floatPathSubscript(ExecFrame* frame, CodeNode* node) {
    Value container;
    if (!containerReadQuick<held>(node->childA, frame, &container)) {
        if constexpr (containerIsMember(held)) return floatPathSubscriptFound<held, index>(frame, node);
        return notFloat;
    }
    return floatElementOf<index>(node, frame, container);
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
    return containerPick(containerKindOf(a), positionKindOf(b),
                         []<ContainerKind held, OperandKind index>() -> FloatPathHandler {
                             return floatPathSubscript<held, index>;
                         });
}

float* floatPathElementCell(CodeNode* subscript, ExecFrame* frame, Value* container) {
    // An array in a local first, by the path alone.
    FloatPathHandler path = subscript->floatPath;
    if (!path) return nullptr;
    if (path == floatPathSubscript<containerLocal, operandLocal>)
        return elementCell<float, typeFloats, containerLocal, operandLocal>(subscript, frame, container);
    if (path == floatPathSubscript<containerLocal, operandPath>)
        return elementCell<float, typeFloats, containerLocal, operandPath>(subscript, frame, container);
    return containerPick(containerKindOf(subscript->childA), positionKindOf(subscript->childB),
                         [&]<ContainerKind held, OperandKind index>() -> float* {
                             if (subscript->floatPath != floatPathSubscript<held, index>) return nullptr;
                             return elementCell<float, typeFloats, held, index>(subscript, frame, container);
                         });
}
