#pragma once
// Element paths: a subscript x[i] whose container is a local (a parameter
// too), a constant, or a member by constant name of the running object, of
// a REFERENCE local or of a REFERENCES element, and whose position has an
// integer path, reads its element for the integer and float paths in place:
// no handler call for the container, no temporary, no hold on the array,
// since nothing runs between finding the element and reading or writing it.
// Anything else (another container type, a position out of range or not an
// INTEGER) answers not ok, and the subscript's handler runs as before.
#include <cstdint>

#include "script/code_node.h"
#include "script/element_target.h"
#include "script/member_path.h"
#include "script/operators.h"
#include "script/path_operands.h"

// Whether the element paths can read the node as a container.
inline bool elementContainerReadable(const CodeNode* node) {
    return node->handler == nodeLocal || node->handler == nodeConstant || memberReadable(node);
}

namespace elementPaths {

// Where the container is held, known at binding: each kind is read in place
// by a handler instance of its own.
enum ContainerKind {
    containerLocal,
    containerConstant,
    containerSelfMember,
    containerReferenceMember,
    containerElementMember
};

// Of a container the paths read (elementContainerReadable).
inline ContainerKind containerKindOf(const CodeNode* node) {
    if (node->handler == nodeLocal) return containerLocal;
    if (node->handler == nodeConstant) return containerConstant;
    if (node->handler == nodeSelfMember) return containerSelfMember;
    return node->link->handler == nodeLocal ? containerReferenceMember : containerElementMember;
}

constexpr bool containerIsMember(ContainerKind kind) { return kind >= containerSelfMember; }
constexpr memberPaths::MemberTarget memberTargetOf(ContainerKind kind) {
    if (kind == containerSelfMember) return memberPaths::targetSelf;
    return kind == containerReferenceMember ? memberPaths::targetLocal : memberPaths::targetElement;
}

// The container's value; false when the paths cannot read it.
template <ContainerKind kind>
[[gnu::always_inline]] inline bool containerRead(CodeNode* node, ExecFrame* frame, Value* out) {
    if constexpr (kind == containerLocal) {
        return pathOperands::localOf(node, frame, out);
    } else if constexpr (kind == containerConstant) {
        *out = node->value;
        return true;
    } else {
        *out = memberPaths::memberCell<memberTargetOf(kind)>(frame, node);
        return out->type != typeNone;
    }
}

// The same without calling anything: false may also mean that a member has
// to be looked for, which containerRead does.
template <ContainerKind kind>
[[gnu::always_inline]] inline bool containerReadQuick(CodeNode* node, ExecFrame* frame, Value* out) {
    if constexpr (containerIsMember(kind)) {
        return memberPaths::memberCellQuick<memberTargetOf(kind)>(frame, node, out);
    } else {
        return containerRead<kind>(node, frame, out);
    }
}

// pick.template operator()<container, position>() for the kinds known at binding.
template <typename Pick>
auto containerPick(ContainerKind container, pathOperands::OperandKind position, Pick pick) {
    auto withContainer = [&]<ContainerKind c>() {
        switch (position) {
        case pathOperands::operandLocal: return pick.template operator()<c, pathOperands::operandLocal>();
        case pathOperands::operandConstant: return pick.template operator()<c, pathOperands::operandConstant>();
        default: return pick.template operator()<c, pathOperands::operandPath>();
        }
    };
    switch (container) {
    case containerLocal: return withContainer.template operator()<containerLocal>();
    case containerConstant: return withContainer.template operator()<containerConstant>();
    case containerSelfMember: return withContainer.template operator()<containerSelfMember>();
    case containerReferenceMember: return withContainer.template operator()<containerReferenceMember>();
    default: return withContainer.template operator()<containerElementMember>();
    }
}

}  // namespace elementPaths

// Position - 1 of an element in range of an array cell, or -1.
inline int64_t elementPathIndex(const ArrayCell* cell, int32_t position) {
    int64_t i = int64_t(position) - 1;
    return cell->data && i >= 0 && i < cell->count ? i : -1;
}

namespace elementPaths {

using pathOperands::OperandKind;

// The position operand as an INTEGER, read in place or through its path.
template <OperandKind kind>
[[gnu::always_inline]] inline IntPathResult positionRead(ExecFrame* frame, CodeNode* node) {
    Value v = node->value;
    if constexpr (kind == pathOperands::operandLocal) {
        if (!pathOperands::localOf(node, frame, &v)) return {0, false};
    }
    if constexpr (kind == pathOperands::operandPath) {
        IntPathHandler path = node->intPath;
        return path ? path(frame, node) : IntPathResult{0, false};
    }
    if (v.type != typeInteger || !v.payload) return {0, false};
    return {*valueIntegerCell(v), true};
}

// The element of an array of the type that the subscript addresses, with
// the container; null when the container is another or the position is
// out of range or not an INTEGER.
template <typename T, uint32_t arrayType, OperandKind index>
[[gnu::always_inline]] inline T* elementIn(CodeNode* node, ExecFrame* frame, Value container) {
    if (container.type != arrayType || !container.payload) return nullptr;
    IntPathResult position = positionRead<index>(frame, node->childB);
    if (!position.ok) return nullptr;
    const ArrayCell* cell = valueArrayCell(container);
    int64_t i = elementPathIndex(cell, position.value);
    return i < 0 ? nullptr : static_cast<T*>(cell->data) + i;
}

template <typename T, uint32_t arrayType, ContainerKind held, OperandKind index>
[[gnu::always_inline]] inline T* elementCell(CodeNode* node, ExecFrame* frame, Value* container) {
    if (!containerRead<held>(node->childA, frame, container)) return nullptr;
    return elementIn<T, arrayType, index>(node, frame, *container);
}

// The element Value of an ARRAY container that the subscript addresses;
// none for another container or a position out of range.
template <OperandKind index>
[[gnu::always_inline]] inline Value arrayElement(CodeNode* node, ExecFrame* frame, Value container) {
    if (container.type != typeArray || !container.payload) return Value{typeNone, nullptr};
    IntPathResult position = positionRead<index>(frame, node->childB);
    if (!position.ok) return Value{typeNone, nullptr};
    const ArrayCell* cell = valueArrayCell(container);
    int64_t i = elementPathIndex(cell, position.value);
    return i < 0 ? Value{typeNone, nullptr} : static_cast<const Value*>(cell->data)[i];
}

}  // namespace elementPaths

// Whether the node is a subscript the element paths read.
inline bool elementPathReads(const CodeNode* node) {
    return node->kind == nodeKindBinary && node->word == opIdSubscript && node->childA &&
           (node->intPath || node->floatPath) && elementContainerReadable(node->childA);
}

// The integer path of "count x" of such a container, or null.
IntPathHandler elementCountPathChoose(const CodeNode* node);

// The float path of a subscript of FLOATS (or of an ARRAY element that is a
// FLOAT), or null.
FloatPathHandler elementFloatPathChoose(const CodeNode* node);

// What the handler of a local, a constant, a subscript the element paths
// read or a member read a path can take gives, read in place without
// running script: false for any other node, and where the paths cannot find
// the element or the member (its handler then gives what it gives, perhaps
// naming a fault).
bool valueReadInPlaceOfMember(CodeNode* node, ExecFrame* frame, Value* out);
inline bool valueReadInPlace(CodeNode* node, ExecFrame* frame, Value* out) {
    if (node->handler == nodeLocal) return pathOperands::localOf(node, frame, out);
    if (node->handler == nodeConstant) {
        *out = node->value;
        return true;
    }
    if (node->kind == nodeKindBinary && node->word == opIdSubscript) {
        Value container;
        ElementTarget element = elementTargetOf(node, frame, &container);
        *out = Value{element.type, element.cell};
        return element.cell != nullptr;
    }
    return valueReadInPlaceOfMember(node, frame, out);
}
// Whether the node is one valueReadInPlace reads, as it is bound.
bool valueReadableInPlace(const CodeNode* node);
