#pragma once
// The operators, a row each: the id and its number (packed files store it,
// so the numbering is fixed), the spelling the compiler reads with its
// precedence, the generic handler, the family of its rule
// (script/operator_rules.h), the operator whose rule it steps by (its own
// id but for the compound forms) and the fast forms it has. The ids, the
// handler table, the compiler's operator words, the path choosers, the if
// and compound forms and the lists of fast forms are all made from it.
//
// Ids 0 to 25 are the unary operators, spelt by their prefix word. The
// precedence of a binary spelling is its binding strength, negative for one
// that groups to the right; two punctuation characters are two tokens. The
// assignments are no operator nodes: the compiler makes assignment nodes of
// them. Subscripts, counts and negation choose their paths in their own
// files (script/element_path.h, script/integer_path.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

//   X(id, number, spelling, precedence, handler, family, stepsBy, forms)
// The arithmetic operators' rows, whose ids follow each other, stand on
// their own too, for a switch over them alone.
#define OPERATORS_ARITHMETIC(X)                                                                                     \
    X(opIdSub, 26, "-", 15, opSub, ruleArithmetic, opIdSub, formsArithmetic | formLocalStep)                        \
    X(opIdAdd, 27, "+", 15, opAdd, ruleArithmetic, opIdAdd, formsArithmetic | formLocalStep)                        \
    X(opIdMul, 28, "*", 20, opMul, ruleArithmetic, opIdMul, formsArithmetic)                                        \
    X(opIdDiv, 29, "/", 20, opDiv, ruleArithmetic, opIdDiv, formsArithmetic | formDivideByConstant)                 \
    X(opIdMod, 30, "%", 20, opMod, ruleArithmetic, opIdMod, formIntegerPath | formDivideByConstant)

#define OPERATOR_TABLE(X)                                                                                           \
    X(opIdNew, 0, "new", 0, opNew, ruleOwn, opIdNew, formsNone)                                                     \
    X(opIdNot, 1, "not", 0, opNot, ruleOwn, opIdNot, formsNone)                                                     \
    X(opIdNegate, 2, "-", 0, opNegate, ruleNegate, opIdNegate, formsArithmetic)                                     \
    X(opIdCaret, 3, "^", 0, opDistinct, ruleOwn, opIdCaret, formsNone)                                              \
    X(opIdLen, 4, "len", 0, opLength, ruleOwn, opIdLen, formsNone)                                                  \
    X(opIdLenSqr, 5, "lensqr", 0, opLengthSquared, ruleOwn, opIdLenSqr, formsNone)                                  \
    X(opIdCount, 6, "count", 0, opCount, ruleOwn, opIdCount, formIntegerPath)                                       \
    X(opIdFlip, 7, "flip", 0, opFlip, ruleOwn, opIdFlip, formsNone)                                                 \
    X(opIdAbs, 8, "abs", 0, opAbs, ruleUnaryMath, opIdAbs, formFloatPath)                                           \
    X(opIdSin, 9, "sin", 0, opSin, ruleUnaryMath, opIdSin, formFloatPath)                                           \
    X(opIdCos, 10, "cos", 0, opCos, ruleUnaryMath, opIdCos, formFloatPath)                                          \
    X(opIdTan, 11, "tan", 0, opTan, ruleUnaryMath, opIdTan, formFloatPath)                                          \
    X(opIdAsin, 12, "asin", 0, opAsin, ruleUnaryMath, opIdAsin, formFloatPath)                                      \
    X(opIdAcos, 13, "acos", 0, opAcos, ruleUnaryMath, opIdAcos, formFloatPath)                                      \
    X(opIdAtan, 14, "atan", 0, opAtan, ruleUnaryMath, opIdAtan, formFloatPath)                                      \
    X(opIdExp, 15, "exp", 0, opExp, ruleUnaryMath, opIdExp, formFloatPath)                                          \
    X(opIdRad, 16, "rad", 0, opRad, ruleUnaryMath, opIdRad, formFloatPath)                                          \
    X(opIdDeg, 17, "deg", 0, opDeg, ruleUnaryMath, opIdDeg, formFloatPath)                                          \
    X(opIdDegClp, 18, "degclp", 0, opDegClp, ruleUnaryMath, opIdDegClp, formFloatPath)                              \
    X(opIdSgn, 19, "sgn", 0, opSgn, ruleUnaryMath, opIdSgn, formFloatPath)                                          \
    X(opIdSqr, 20, "sqr", 0, opSqr, ruleUnaryMath, opIdSqr, formFloatPath)                                          \
    X(opIdSqrt, 21, "sqrt", 0, opSqrt, ruleUnaryMath, opIdSqrt, formFloatPath)                                      \
    X(opIdMinIn, 22, "minin", 0, opMinIndex, ruleOwn, opIdMinIn, formsNone)                                         \
    X(opIdMaxIn, 23, "maxin", 0, opMaxIndex, ruleOwn, opIdMaxIn, formsNone)                                         \
    X(opIdLast, 24, "last", 0, opLast, ruleOwn, opIdLast, formsNone)                                                \
    X(opIdBool, 25, "bool", 0, opBool, ruleOwn, opIdBool, formsNone)                                                \
    OPERATORS_ARITHMETIC(X)                                                                                         \
    X(opIdMin, 31, "min", 25, opMin, ruleChoice, opIdMin, formsNone)                                                \
    X(opIdMax, 32, "max", 25, opMax, ruleChoice, opIdMax, formsNone)                                                \
    X(opIdLog, 33, "log", 25, opLog, ruleOwn, opIdLog, formsNone)                                                   \
    X(opIdPow, 34, "pow", 25, opPow, ruleOwn, opIdPow, formsNone)                                                   \
    X(opIdLess, 35, "<", 10, opLess, ruleComparison, opIdLess, formsComparison)                                     \
    X(opIdGreater, 36, ">", 10, opGreater, ruleComparison, opIdGreater, formsComparison)                            \
    X(opIdEqual, 37, "==", 10, opEqual, ruleComparison, opIdEqual, formsComparison)                                 \
    X(opIdNotEqual, 38, "<>", 10, opNotEqual, ruleComparison, opIdNotEqual, formsComparison)                        \
    X(opIdLessEqual, 39, "<=", 10, opLessEqual, ruleComparison, opIdLessEqual, formsComparison)                     \
    X(opIdGreaterEqual, 40, ">=", 10, opGreaterEqual, ruleComparison, opIdGreaterEqual, formsComparison)            \
    X(opIdAnd, 41, "and", 9, opAnd, ruleLogic, opIdAnd, formIntegerPath | formQuietRight)                           \
    X(opIdUnnamed42, 42, nullptr, 0, opAndNot, ruleOwn, opIdUnnamed42, formsNone)                                   \
    X(opIdOr, 43, "or", 9, opOr, ruleLogic, opIdOr, formIntegerPath | formQuietRight)                               \
    X(opIdXor, 44, "xor", 9, opXor, ruleLogic, opIdXor, formIntegerPath)                                            \
    X(opIdAndF, 45, "andf", 9, opAndThen, ruleDeciding, opIdAndF, formIntegerPath | formLeftDecides)                \
    X(opIdOrF, 46, "orf", 9, opOrElse, ruleDeciding, opIdOrF, formIntegerPath | formLeftDecides)                    \
    X(opIdSequence, 47, ";", 1, opSemicolon, ruleOwn, opIdSequence, formsNone)                                      \
    X(opIdCross, 48, "cross", 20, opCross, ruleOwn, opIdCross, formsNone)                                           \
    X(opIdOuter, 49, "**", 20, opDot4, ruleOwn, opIdOuter, formsNone)                                               \
    X(opIdDot, 50, "dot", 20, opDot3, ruleOwn, opIdDot, formsNone)                                                  \
    X(opIdIn, 51, "in", 11, opIn, ruleOwn, opIdIn, formsNone)                                                       \
    X(opIdScan, 52, "scan", 11, opScan, ruleOwn, opIdScan, formsNone)                                               \
    X(opIdNotIn, 53, "nin", 11, opNotIn, ruleOwn, opIdNotIn, formsNone)                                             \
    X(opIdNotScan, 54, "nscan", 11, opNotScan, ruleOwn, opIdNotScan, formsNone)                                     \
    X(opIdAppend, 55, "++", 15, opAppend, ruleOwn, opIdAppend, formsNone)                                           \
    X(opIdSubscript, 56, nullptr, 0, opSubscript, ruleOwn, opIdSubscript, formsArithmetic)                          \
    X(opIdSubscriptRefs, 57, nullptr, 0, opSubscriptRefs, ruleOwn, opIdSubscriptRefs, formsNone)                    \
    X(opIdCaretMul, 58, "^*", 30, opIntersect, ruleOwn, opIdCaretMul, formsNone)                                    \
    X(opIdCaretSub, 59, "^-", 30, opDifference, ruleOwn, opIdCaretSub, formsNone)                                   \
    X(opIdCaretAdd, 60, "^+", 30, opUnion, ruleOwn, opIdCaretAdd, formsNone)                                        \
    X(opIdAddAssign, 61, "+=", 5, opAddAssign, ruleCompound, opIdAdd, formStepInPlace)                              \
    X(opIdSubAssign, 62, "-=", 5, opSubAssign, ruleCompound, opIdSub, formStepInPlace)                              \
    X(opIdMulAssign, 63, "*=", 5, opMulAssign, ruleCompound, opIdMul, formStepInPlace)                              \
    X(opIdDivAssign, 64, "/=", 5, opDivAssign, ruleCompound, opIdDiv, formStepInPlace)                              \
    X(opIdUnused65, 65, nullptr, 0, nodeNone, ruleOwn, opIdUnused65, formsNone)                                     \
    X(opIdUnused66, 66, nullptr, 0, nodeNone, ruleOwn, opIdUnused66, formsNone)                                     \
    X(opIdModAssign, 67, "%=", 5, opModAssign, ruleCompound, opIdMod, formStepInPlace)                              \
    X(opIdRange, 68, "..", 10, opRange, ruleOwn, opIdRange, formsNone)                                              \
    X(opIdTransfer, 69, "<<", -5, opTransfer, ruleOwn, opIdTransfer, formsNone)                                     \
    X(opIdSlice, 70, nullptr, 0, opSlice, ruleOwn, opIdSlice, formsNone)                                            \
    X(opIdSliceRefs, 71, nullptr, 0, opSliceRefs, ruleOwn, opIdSliceRefs, formsNone)                                \
    X(opIdSliceSeq, 72, nullptr, 0, opSlice, ruleOwn, opIdSliceSeq, formsNone)                                      \
    X(opIdSliceSeqRefs, 73, nullptr, 0, opSliceRefs, ruleOwn, opIdSliceSeqRefs, formsNone)                          \
    X(opIdAssign, 74, "=", -5, nodeNone, ruleOwn, opIdAssign, formsNone)                                            \
    X(opIdAssignEach, 75, ":=", -5, nodeNone, ruleOwn, opIdAssignEach, formsNone)

#define OPERATOR_ID(id, number, ...) id = number,
enum OperatorId : uint16_t { OPERATOR_TABLE(OPERATOR_ID) };
#undef OPERATOR_ID

// Where an operator's rule on plain numbers is written.
enum OperatorFamily : uint8_t {
    ruleOwn,         // in its handler alone
    ruleNegate,      // integerNegateRule and floatNegateRule
    ruleUnaryMath,   // the unary maths operators' own rule, a FLOAT result
    ruleArithmetic,  // integerRule and floatRule
    ruleChoice,      // choiceIsRight: "min" and "max"
    ruleComparison,  // compareRule
    ruleLogic,       // integerRule on both sides' truth
    ruleDeciding,    // integerRule: the operand that decides, the left first
    ruleCompound,    // the rule of the operator it steps by, into the left
};

// The fast forms an operator has (script/fast_forms.h).
enum OperatorForm : uint8_t {
    formsNone = 0,
    formIntegerPath = 0x01,       // an integer path: INTEGER operands, or a comparison's numbers
    formFloatPath = 0x02,         // a float path; for a comparison, its integer path from FLOATs
    formDivideByConstant = 0x04,  // on the integer path, by a constant as a multiplication
    formIfReturn = 0x08,          // the if forms before a lone return
    formLocalStep = 0x10,         // "x = x op e" on a local, and an argument read as a step
    formStepInPlace = 0x20,       // a compound step on a local and on an element, in place
    formQuietRight = 0x40,        // a right side that is quiet left out where the left decides
    formLeftDecides = 0x80,       // on the integer path, the right read only where the left leaves it open
    formsArithmetic = formIntegerPath | formFloatPath,
    formsComparison = formIntegerPath | formFloatPath | formIfReturn,
};

struct OperatorTraits {
    uint16_t id;
    const char* name;      // the id's own name, for messages
    const char* spelling;  // null for an operator no token gives
    int8_t precedence;
    uint8_t family;        // OperatorFamily
    uint16_t stepsBy;
    uint8_t forms;         // OperatorForm bits
};

#define OPERATOR_TRAITS(id, number, spelling, precedence, handler, family, stepsBy, forms) \
    {id, #id, spelling, precedence, family, stepsBy, uint8_t(forms)},
inline constexpr OperatorTraits operatorTraits[] = {OPERATOR_TABLE(OPERATOR_TRAITS)};
#undef OPERATOR_TRAITS

constexpr uint16_t operatorCount = uint16_t(std::size(operatorTraits));
constexpr uint16_t operatorUnaryCount = opIdBool + 1;  // the unary operators come first
constexpr uint16_t operatorSliceFirst = opIdSlice;     // from here on the first operand is the link

// A row's place is its number, so the tables made from it index by id.
constexpr bool operatorRowsInOrder() {
    for (uint16_t i = 0; i < operatorCount; i++)
        if (operatorTraits[i].id != i) return false;
    return true;
}
static_assert(operatorRowsInOrder(), "the operator table holds every id in order");

constexpr bool operatorHas(uint16_t op, uint8_t form) {
    return op < operatorCount && (operatorTraits[op].forms & form) != 0;
}
constexpr uint8_t operatorFamily(uint16_t op) {
    return op < operatorCount ? operatorTraits[op].family : uint8_t(ruleOwn);
}
constexpr bool operatorIsComparison(uint16_t op) { return operatorFamily(op) == ruleComparison; }
constexpr bool operatorIsArithmetic(uint16_t op) { return operatorFamily(op) == ruleArithmetic; }
// The operator a compound form steps by; the operator itself for any other.
constexpr uint16_t operatorStepsBy(uint16_t op) { return op < operatorCount ? operatorTraits[op].stepsBy : op; }
// The compound form that steps by op, or op itself where it has none.
constexpr uint16_t operatorCompoundOf(uint16_t op) {
    for (const OperatorTraits& t : operatorTraits)
        if (t.family == ruleCompound && t.stepsBy == op) return t.id;
    return op;
}

// A table by operator id of what make.template operator()<op>() gives for
// each: a chooser, a fast handler or null, worked out when compiled.
template <typename T, typename Make>
constexpr std::array<T, operatorCount> operatorTableOf(Make make) {
    return [&]<size_t... op>(std::index_sequence<op...>) {
        return std::array<T, operatorCount>{make.template operator()<uint16_t(op)>()...};
    }(std::make_index_sequence<operatorCount>{});
}
