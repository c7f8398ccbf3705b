#pragma once
// Integer paths. A node whose value comes from locals, constants, INTEGERS
// elements and the integer operators alone hands it to a consumer that only
// reads it (an operator, a condition, an assignment into an INTEGER) as a
// plain number: no temporary cell, no handler call for a local or a constant
// operand. Comparisons with a FLOAT on the left have one too (their result
// is an INTEGER; see script/float_path.h). "andf" and "orf", and "and" and
// "or" of a quiet right operand (script/quiet_nodes.h), stop at a left that
// decides alone. A path reads and never writes, so it answers not ok,
// having changed nothing, as soon as an operand has another type, and the
// consumer then runs the node's handler as before.
#include <cstdint>

#include "script/code_node.h"

// The node's integer path, or null. Chosen once its handler is bound; an
// operator gets one only when its operands already have theirs.
IntPathHandler intPathChoose(const CodeNode* node);

// The integer path of "==" or "<>" of two operands read in place
// (valueReadInPlace, script/element_path.h) that are handles: a REFERENCE
// with a REFERENCE or none, an INSTANCE with an INSTANCE or none, compared
// as the operator compares them. Not ok for anything else.
IntPathResult intPathCompareHandles(ExecFrame* frame, CodeNode* node);

inline bool intPathEval(CodeNode* node, ExecFrame* frame, int32_t* out) {
    if (!node->intPath) return false;
    IntPathResult r = node->intPath(frame, node);
    *out = r.value;
    return r.ok;
}

// An operator's own handler tries its path first. A path that fails there is
// dropped: the operands are not integers at that site, and trying again on
// every evaluation would only cost time; the node then always runs its
// handler, as nodes without a path do. Paths that read elements are kept.
inline bool intPathTry(CodeNode* node, ExecFrame* frame, int32_t* out) {
    if (!node->intPath) return false;
    IntPathResult r = node->intPath(frame, node);
    if (!r.ok && !node->pathKept) node->intPath = nullptr;
    *out = r.value;
    return r.ok;
}

