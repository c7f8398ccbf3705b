#pragma once
// Float paths, the FLOAT side of the integer paths (script/integer_path.h):
// "+", "-", "*" and "/" with a FLOAT left operand read from locals and
// constants, the right one a FLOAT or an INTEGER read as a float, hand their
// FLOAT to a consumer that only reads it. A path reads and never writes; it
// answers not ok, having changed nothing, when an operand has another type.
#include <cstdint>

#include "script/code_node.h"

// The node's float path, or null; chosen once its handler is bound, after
// its operands'.
FloatPathHandler floatPathChoose(const CodeNode* node);

// The float path of a unary maths operator that gives a FLOAT (sqrt, sin,
// abs of a FLOAT, ...), or null; its rule stays with the operator's own.
FloatPathHandler unaryMathFloatPathChoose(const CodeNode* node);

// The integer path of a comparison with a FLOAT on the left (1 or 0), or
// null; the integer paths take it where integers alone cannot be compared.
IntPathHandler floatPathCompareChoose(const CodeNode* node);

// An operator's own handler tries its path first and drops it where it fails,
// as with the integer paths.
inline bool floatPathTry(CodeNode* node, ExecFrame* frame, float* out) {
    if (!node->floatPath) return false;
    FloatPathResult r = node->floatPath(frame, node);
    if (!r.ok && !node->pathKept) node->floatPath = nullptr;
    *out = r.value;
    return r.ok;
}
