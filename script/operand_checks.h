#pragma once
// Operators whose operands the code types so that the result is fixed and
// none of what the operator is for, checked when the game is bound: "len"
// of an array of names or handles (count was meant), the maths words on
// values that hold no numbers, arithmetic on an ATOM, a handle or an array
// of them, a vector product of such values or the cross product of two
// numbers; and a subscript whose position is known to reach below the
// first (positions count from 1). Each is a warning at the operator's line.
#include <cstdint>

struct ArgKindsScope;
struct CodeNode;

// The type's name as a warning gives it: "an INTEGER", "an ATOMS".
const char* typeWithArticle(uint32_t type);

// An operator node (unary or binary) by the types its operands are known to have.
void operandKindsCheck(const char* file, const CodeNode* node, const ArgKindsScope& scope);
// A subscript whose position is a constant below 1 or a call of rand that
// may give one.
void positionBelowFirstCheck(const char* file, const CodeNode* node, const ArgKindsScope& scope);
// The subscripts in a for loop's body whose position is its loop variable,
// when the loop starts or ends below 1.
void loopPositionBelowFirstCheck(const char* file, const CodeNode* loop);
