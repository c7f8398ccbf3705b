#pragma once
// Element paths: a subscript x[i] whose container is a local (a parameter
// too), a constant, or a member by constant name of the running object or
// of a REFERENCE local, and whose position has an integer path, reads its
// element for the integer and float paths in place: no handler call for the
// container, no temporary, no hold on the array, since nothing runs between
// finding the element and reading or writing it. Anything else (another
// container type, a position out of range or not an INTEGER) answers not
// ok, and the subscript's handler runs as before.
#include <cstdint>

#include "script/code_node.h"
#include "script/member_path.h"
#include "script/operators.h"
#include "script/path_operands.h"

// Whether the element paths can read the node as a container.
inline bool elementContainerReadable(const CodeNode* node) {
    return node->handler == nodeLocal || node->handler == nodeConstant || memberReadable(node);
}

// The container's value; false when the paths cannot read it.
inline bool elementContainerOf(CodeNode* node, ExecFrame* frame, Value* out) {
    if (node->handler == nodeLocal) return pathOperands::localOf(node, frame, out);
    if (node->handler == nodeConstant) {
        *out = node->value;
        return true;
    }
    *out = memberReadCell(frame, node);
    return out->type != typeNone;
}

// Position - 1 of an element in range of an array cell, or -1.
inline int64_t elementPathIndex(const ArrayCell* cell, int32_t position) {
    int64_t i = int64_t(position) - 1;
    return cell->data && i >= 0 && i < cell->count ? i : -1;
}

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

// The FLOATS element a subscript with an element float path addresses, for
// a write in place, and the container; null when the path cannot take it.
float* floatPathElementCell(CodeNode* subscript, ExecFrame* frame, Value* container);
