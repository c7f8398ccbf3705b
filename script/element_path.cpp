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
// members) is left to the handler. The container is read in place by kind.
template <ContainerKind held>
IntPathResult intPathCount(ExecFrame* frame, CodeNode* node) {
    Value a;
    if (!containerReadQuick<held>(node->childA, frame, &a)) {
        if constexpr (!containerIsMember(held)) return {0, false};
        if (!containerRead<held>(node->childA, frame, &a)) return {0, false};
    }
    if (!valueIsArrayType(a.type) || !a.payload) return {0, false};
    const ArrayCell* cell = valueArrayCell(a);
    return {cell->data && cell->count > 0 ? cell->count : 0, true};
}

constexpr ElementTarget noTarget = {nullptr, typeNone};

// The container is read as the element paths read it; only a container whose
// subscript has the path of its element type is written through.
template <ContainerKind held, OperandKind index>
[[gnu::always_inline]] inline ElementTarget elementTargetIn(CodeNode* subscript, ExecFrame* frame, Value* container) {
    if (!containerReadQuick<held>(subscript->childA, frame, container)) {
        if constexpr (!containerIsMember(held)) return noTarget;
        if (!containerRead<held>(subscript->childA, frame, container)) return noTarget;
    }
    if (!container->payload) return noTarget;
    uint32_t type;
    if (container->type == typeFloats) {
        if (!subscript->floatPath) return noTarget;
        type = typeFloat;
    } else if (container->type == typeIntegers) {
        if (!subscript->intPath) return noTarget;
        type = typeInteger;
    } else if (container->type == typeAtoms || container->type == typeReferences || container->type == typeInstances) {
        type = elementTypeOf(container->type);
    } else {
        return noTarget;
    }
    IntPathResult position = positionRead<index>(frame, subscript->childB);
    if (!position.ok) return noTarget;
    const ArrayCell* cell = valueArrayCell(*container);
    int64_t i = elementPathIndex(cell, position.value);
    if (i < 0) return noTarget;
    // The elements of all five are four bytes.
    return {static_cast<char*>(cell->data) + 4 * i, type};
}

// A member of an element as the container, out of line: it reads the
// element first, and the other containers keep small frames.
template <OperandKind index>
[[gnu::noinline]] ElementTarget elementTargetInElementMember(CodeNode* subscript, ExecFrame* frame, Value* container) {
    return elementTargetIn<containerElementMember, index>(subscript, frame, container);
}

// Any other container or position, out of line: the array in a local
// indexed by a local then needs no frame of its own.
[[gnu::noinline]] ElementTarget elementTargetFound(CodeNode* subscript, ExecFrame* frame, Value* container) {
    return containerPick(containerKindOf(subscript->childA), positionKindOf(subscript->childB),
                         [&]<ContainerKind held, OperandKind index>() -> ElementTarget {
                             if constexpr (held == containerElementMember)
                                 return elementTargetInElementMember<index>(subscript, frame, container);
                             else
                                 return elementTargetIn<held, index>(subscript, frame, container);
                         });
}

}  // namespace

ElementTarget elementTargetOf(CodeNode* subscript, ExecFrame* frame, Value* container) {
    // Either path stands for the checks made at binding: a subscript bound to
    // its operator, a container the paths read, a position with an integer path.
    if (!subscript->intPath && !subscript->floatPath) return noTarget;
    if (subscript->childA->handler == nodeLocal && subscript->childB->handler == nodeLocal)
        return elementTargetIn<containerLocal, operandLocal>(subscript, frame, container);
    return elementTargetFound(subscript, frame, container);
}

IntPathHandler elementCountPathChoose(const CodeNode* node) {
    bool counts = node->kind == nodeKindUnary && node->word == opIdCount && node->childA &&
                  node->handler == operatorHandlers[opIdCount] && elementContainerReadable(node->childA);
    if (!counts) return nullptr;
    switch (containerKindOf(node->childA)) {
    case containerLocal: return intPathCount<containerLocal>;
    case containerConstant: return intPathCount<containerConstant>;
    case containerSelfMember: return intPathCount<containerSelfMember>;
    case containerReferenceMember: return intPathCount<containerReferenceMember>;
    default: return intPathCount<containerElementMember>;
    }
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

bool valueReadInPlaceOfMember(CodeNode* node, ExecFrame* frame, Value* out) {
    if (node->handler == nodeMemberOfElement)
        *out = memberReadCellOfElement(frame, node);
    else if (node->handler == nodeMemberOfLocal || (node->handler == nodeSelfMember && memberReadable(node)))
        *out = memberReadCell(frame, node);
    else
        return false;
    return out->type != typeNone;
}

bool valueReadableInPlace(const CodeNode* node) {
    return node->handler == nodeLocal || node->handler == nodeConstant || elementPathReads(node) ||
           memberReadable(node);
}
