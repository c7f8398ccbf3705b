#pragma once
// Operator dispatch: one node handler per operator id, and the numeric
// primitives the operators share with each other and with other subsystems.
#include <array>
#include <cstdint>

#include "core/int_math.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/code_node.h"
#include "script/operator_rules.h"
#include "script/value.h"


// What the handler of "-", "+", "*", "/" or "%" gives for operands already
// evaluated, and the integer operator alone.
Value* arithmeticOfOperands(Value* out, const CodeNode* node, Value a, Value b);
// Any other id is taken for "%", whose case leaves the switch with them.
inline int32_t integerArithmetic(const CodeNode* node, int32_t a, int32_t b) {
    switch (node->word) {
#define INTEGER_ARITHMETIC_CASE(id, ...)                     \
    case id:                                                 \
        if constexpr (id != opIdMod) return integerRule<id>(a, b); \
        break;
        OPERATORS_ARITHMETIC(INTEGER_ARITHMETIC_CASE)
#undef INTEGER_ARITHMETIC_CASE
    default: break;
    }
    return integerRule<opIdMod>(a, b);
}

// Node handlers by operator id (script/operator_table.h); nodeNone for the
// ids no operator node has. Operator nodes have the ids below the
// assignments'.
constexpr uint16_t operatorHandlerCount = opIdAssign;
extern const NodeHandler operatorHandlers[operatorCount];

// The unary maths operators.
Value* opNegate(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAbs(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSin(Value* out, ExecFrame* frame, CodeNode* node);
Value* opCos(Value* out, ExecFrame* frame, CodeNode* node);
Value* opTan(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAsin(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAcos(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAtan(Value* out, ExecFrame* frame, CodeNode* node);
Value* opExp(Value* out, ExecFrame* frame, CodeNode* node);
Value* opRad(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDeg(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDegClp(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSgn(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSqr(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSqrt(Value* out, ExecFrame* frame, CodeNode* node);

// Arithmetic: the left operand decides the result type; arrays element by
// element with the right reused cyclically. Compound forms write the left's
// own cell or elements and give the left itself.
Value* opSub(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAdd(Value* out, ExecFrame* frame, CodeNode* node);
Value* opMul(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDiv(Value* out, ExecFrame* frame, CodeNode* node);
Value* opMod(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAddAssign(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSubAssign(Value* out, ExecFrame* frame, CodeNode* node);
Value* opMulAssign(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDivAssign(Value* out, ExecFrame* frame, CodeNode* node);
Value* opModAssign(Value* out, ExecFrame* frame, CodeNode* node);
// Their fast form by compound operator id, null for the other ids, as a
// statement on an INTEGERS or FLOATS element that an element path reads,
// with e on a path of the element's type (or an integer one for a FLOATS
// element): worked in place by the rule of the operator it steps by
// (opStepElementUnread<op>; the statement's result is none). Locals have
// compoundLocalForms.
extern const std::array<NodeHandler, operatorCount> elementStepForms;
// That form for a bound compound node, or null.
NodeHandler opStepChoose(const CodeNode* node);
// By arithmetic operator id, the form of "e = e op x" as a statement on such
// an element, both e one container and one position: stepped in place as
// "e op= x" is (opAssignElementStep<op>), anything else as
// nodeAssignElementUnread; null for ids with no compound step in place.
extern const std::array<NodeHandler, operatorCount> elementAssignStepForms;
// That form for a bound assignment, or null.
NodeHandler opAssignElementStepChoose(const CodeNode* node);
// Between scalars the chosen operand itself; numeric arrays element-wise.
Value* opMin(Value* out, ExecFrame* frame, CodeNode* node);
Value* opMax(Value* out, ExecFrame* frame, CodeNode* node);
Value* opLog(Value* out, ExecFrame* frame, CodeNode* node);
Value* opPow(Value* out, ExecFrame* frame, CodeNode* node);

// Comparisons: INTEGER 1 or 0 between scalars, the INTEGERS list of 1-based
// positions where the comparison holds for an array on the left.
Value* opLess(Value* out, ExecFrame* frame, CodeNode* node);
Value* opGreater(Value* out, ExecFrame* frame, CodeNode* node);
Value* opEqual(Value* out, ExecFrame* frame, CodeNode* node);
Value* opNotEqual(Value* out, ExecFrame* frame, CodeNode* node);
Value* opLessEqual(Value* out, ExecFrame* frame, CodeNode* node);
Value* opGreaterEqual(Value* out, ExecFrame* frame, CodeNode* node);

// Container operators.
Value* opCount(Value* out, ExecFrame* frame, CodeNode* node);
Value* opFlip(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDistinct(Value* out, ExecFrame* frame, CodeNode* node);
Value* opBool(Value* out, ExecFrame* frame, CodeNode* node);  // -1 or 0
Value* opMinIndex(Value* out, ExecFrame* frame, CodeNode* node);
Value* opMaxIndex(Value* out, ExecFrame* frame, CodeNode* node);
Value* opLast(Value* out, ExecFrame* frame, CodeNode* node);  // the element in place
Value* opIntersect(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDifference(Value* out, ExecFrame* frame, CodeNode* node);
Value* opUnion(Value* out, ExecFrame* frame, CodeNode* node);
// Searches evaluate the right operand first; a scalar right gives none
// without evaluating the left.
Value* opScan(Value* out, ExecFrame* frame, CodeNode* node);
Value* opNotScan(Value* out, ExecFrame* frame, CodeNode* node);
Value* opIn(Value* out, ExecFrame* frame, CodeNode* node);
Value* opNotIn(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAppend(Value* out, ExecFrame* frame, CodeNode* node);

// Range, creation, sharing assignment, logic and sequence.
Value* opRange(Value* out, ExecFrame* frame, CodeNode* node);
// New instances of the classes an ATOM, a REFERENCE's class or the elements
// of ATOMS or REFERENCES name; null where no class is found.
Value* opNew(Value* out, ExecFrame* frame, CodeNode* node);
Value* opTransfer(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAnd(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAndNot(Value* out, ExecFrame* frame, CodeNode* node);
Value* opOr(Value* out, ExecFrame* frame, CodeNode* node);
// Their fast form by operator id, null for the other ids, where the right
// operand is quiet (script/quiet_nodes.h): a deciding left is the whole run
// (opLogicQuietRight<op>).
extern const std::array<NodeHandler, operatorCount> quietRightForms;
// That form for a bound "and" or "or", or null.
NodeHandler opLogicChoose(const CodeNode* node);
Value* opXor(Value* out, ExecFrame* frame, CodeNode* node);
Value* opNot(Value* out, ExecFrame* frame, CodeNode* node);
Value* opAndThen(Value* out, ExecFrame* frame, CodeNode* node);  // "andf"
Value* opOrElse(Value* out, ExecFrame* frame, CodeNode* node);   // "orf"
Value* opSemicolon(Value* out, ExecFrame* frame, CodeNode* node);

// Vector products.
Value* opLength(Value* out, ExecFrame* frame, CodeNode* node);
Value* opLengthSquared(Value* out, ExecFrame* frame, CodeNode* node);
Value* opCross(Value* out, ExecFrame* frame, CodeNode* node);
Value* opDot4(Value* out, ExecFrame* frame, CodeNode* node);  // "**"
Value* opDot3(Value* out, ExecFrame* frame, CodeNode* node);  // "dot"

// Subscripts and slices. A subscript entry writes its result into out, or
// leaves it none; row 0 of the table serves a list of 1-based positions,
// row 1 a single 0-based index (negative or past the end: out of range).
struct SubscriptIndex {
    int64_t index;
    const int32_t* positions;
    int32_t count;
};
using SubscriptHandler = void (*)(Value* out, Value container, const SubscriptIndex& at);
extern const SubscriptHandler subscriptHandlers[2][valueTypeCount];

// Start (1-based), element count (0 when negative or past the script
// element limit) and step of a slice node.
struct SliceBounds {
    int64_t start;
    int64_t count;
    int64_t step;
};
SliceBounds sliceBounds(ExecFrame* frame, CodeNode* node);

Value* opSubscript(Value* out, ExecFrame* frame, CodeNode* node);
Value* opSubscriptRefs(Value* out, ExecFrame* frame, CodeNode* node);  // an ARRAY of element views
Value* opSlice(Value* out, ExecFrame* frame, CodeNode* node);          // ids 70 and 72
Value* opSliceRefs(Value* out, ExecFrame* frame, CodeNode* node);      // ids 71 and 73

// Equality of two values: same type, then the four floats of a VECTOR, the
// cell word of other scalars, the very same block for arrays; none equals none.
bool valueEquals(Value a, Value b);

// First index whose element meets the test, -1 when none does.
// 4-byte elements (INTEGERS, ATOMS, REFERENCES, INSTANCES) by bit pattern.
int32_t arrayFindIntNotEqual(const ArrayCell* array, uint32_t word);
int32_t arrayFindFloatNotEqual(const SharedArray<float>* array, float f);
int32_t arrayFindVectorNotEqual(const SharedArray<Vector4>* array, Vector4 v);
int32_t arrayFindValueEqual(const SharedArray<Value>* array, Value v);
int32_t arrayFindValueNotEqual(const SharedArray<Value>* array, Value v);

// Deep copy of a 16-byte-element array into a block of the target's own.
void arrayCopyVectors(const SharedArray<Vector4>* source, SharedArray<Vector4>* target);
// A new block of n 4-byte elements (the header's old one released), count n;
// the elements are the caller's to write.
void arrayAllocInts(ArrayCell* header, int32_t n);
