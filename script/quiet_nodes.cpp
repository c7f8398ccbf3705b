#include "script/quiet_nodes.h"

#include "script/fast_forms.h"
#include "script/interpreter.h"
#include "script/operators.h"

namespace {

// Deep trees are not walked further: they count as not quiet.
constexpr int32_t kQuietNodesMost = 48;

// A literal's type stays as the node holds it; a global's Value may be
// found only after binding (a packed module's).
bool literalOf(const CodeNode* node, uint32_t notType) {
    return node->kind == nodeKindConstant && node->value.type != notType;
}

// "==" and "<>" read the right operand as a handle where the left holds a
// REFERENCE, and an ARRAY whose first element is an ATOM then makes that
// class's static instance, which runs script: a literal on either side
// that rules this out makes them quiet.
bool equalityQuiet(const CodeNode* node) {
    return literalOf(node->childA, typeReference) || literalOf(node->childB, typeArray);
}

// Operators whose handlers read their operands as numbers, truth values,
// names or handles, convert nothing to a handle and make only temporaries
// of counts that already exist. Slices, ranges and "new" may warn; the
// compound forms and "<<" write.
bool quietBinary(const CodeNode* node) {
    switch (node->word) {
    case opIdAdd:
    case opIdSub:
    case opIdMul:
    case opIdDiv:
    case opIdMod:
    case opIdMin:
    case opIdMax:
    case opIdLess:
    case opIdGreater:
    case opIdLessEqual:
    case opIdGreaterEqual:
    case opIdAnd:
    case opIdOr:
    case opIdXor:
    case opIdAndF:
    case opIdOrF:
    case opIdSubscript:
        return true;
    case opIdEqual:
    case opIdNotEqual:
        return equalityQuiet(node);
    default:
        return false;
    }
}

// "not", negation and the maths functions of one operand.
bool quietUnary(const CodeNode* node) {
    return node->word == opIdNot || node->word == opIdNegate || (node->word >= opIdAbs && node->word <= opIdSqrt);
}

// The node runs the handler its kind and operator give, or a fast form of it.
bool runs(const CodeNode* node, NodeHandler generic) {
    return node->handler == generic || fastFormTwin(node->handler) == generic;
}

bool quietWalk(const CodeNode* node, int32_t* budget) {
    if (--*budget < 0) return false;
    switch (node->kind) {
    case nodeKindConstant:
    case nodeKindGlobal:
        return runs(node, nodeConstant);
    case nodeKindLocal:
        return runs(node, nodeLocal);
    case nodeKindSelfMember:
        // Read by name, none where the object lacks it.
        return runs(node, nodeSelfMember);
    case nodeKindUnary:
        return node->childA && quietUnary(node) && runs(node, operatorHandlers[node->word]) &&
               quietWalk(node->childA, budget);
    case nodeKindBinary:
        return node->childA && node->childB && quietBinary(node) && runs(node, operatorHandlers[node->word]) &&
               quietWalk(node->childA, budget) && quietWalk(node->childB, budget);
    case nodeKindConstruct:
        // INTEGER{e}, FLOAT{e}, VECTOR{e}: the first operand read as the number.
        return (node->word == typeInteger || node->word == typeFloat || node->word == typeVector) &&
               runs(node, constructorHandlers[node->word]) && (!node->childB || quietWalk(node->childB, budget));
    default:
        return false;
    }
}

}  // namespace

bool quietNodeIs(const CodeNode* node) {
    int32_t budget = kQuietNodesMost;
    return node && quietWalk(node, &budget);
}
