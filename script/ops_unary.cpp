// The unary maths operators: one numeric function applied to a scalar, to
// each component of a vector or to each element of an array.
#include <cmath>

#include "core/int_math.h"
#include "core/maths.h"
#include "core/vector.h"
#include "script/float_path.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

// A null onInteger also decides the result type: integers then give floats, so the square root of
// integer 9 is the float 3.0, while the absolute value of integer -9 stays the integer 9. onFloat
// is called without a test, so each rule in use must set it.
struct UnaryMath {
    int32_t (*onInteger)(int32_t);  // null: integers are converted to float first
    float (*onFloat)(float);
};

// All four components go through the rule, w included.
Vector4 applyToVector(const UnaryMath& op, Vector4 v) {
    return {op.onFloat(v.x), op.onFloat(v.y), op.onFloat(v.z), op.onFloat(v.w)};
}

Value applyToIntegers(const UnaryMath& op, const SharedArray<int32_t>& a) {
    int32_t n = a.count;
    // The rule, not the element values, picks the result type for the whole array, so an empty
    // integer array still becomes an empty float array when onInteger is null.
    if (op.onInteger) {
        Value r = tempIntegers();
        SharedArray<int32_t>* out = valueTypedCell<int32_t>(r);
        // Sizes the result before the loop writes through its data pointer.
        arrayPrepare(*out, n);
        for (int32_t i = 0; i < n; i++) out->data[i] = op.onInteger(a.data[i]);
        return r;
    }
    Value r = tempFloats();
    SharedArray<float>* out = valueTypedCell<float>(r);
    arrayPrepare(*out, n);
    for (int32_t i = 0; i < n; i++) out->data[i] = op.onFloat(numberAsFloat(a.data[i]));
    return r;
}

// Float arrays keep their type under each rule, so onInteger plays no part here.
Value applyToFloats(const UnaryMath& op, const SharedArray<float>& a) {
    int32_t n = a.count;
    Value r = tempFloats();
    SharedArray<float>* out = valueTypedCell<float>(r);
    arrayPrepare(*out, n);
    for (int32_t i = 0; i < n; i++) out->data[i] = op.onFloat(a.data[i]);
    return r;
}

// Each element is worked out as a whole Vector4 before it is stored.
Value applyToVectors(const UnaryMath& op, const SharedArray<Vector4>& a) {
    int32_t n = a.count;
    Value r = tempVectors();
    SharedArray<Vector4>* out = valueTypedCell<Vector4>(r);
    arrayPrepare(*out, n);
    for (int32_t i = 0; i < n; i++) out->data[i] = applyToVector(op, a.data[i]);
    return r;
}

// The operand comes back unchanged for types the function does not apply to.
Value* unaryApply(Value* out, ExecFrame* frame, CodeNode* node, const UnaryMath& op) {
    Value scratch;
    Value a = *nodeEval(node->childA, &scratch, frame);
    *out = a;
    // The cases below read the operand's cell without a test of their own, so a value without a
    // payload must leave here; *out already holds it.
    if (!a.payload) return out;
    // The result may land on a stale temporary that the operand still names;
    // the pin keeps the operand's elements readable while the result is written.
    ArrayPin pin(a);
    switch (a.type) {
    case typeInteger: {
        // Read into a local before a temporary is taken, because the result may land on the cell
        // that the operand names.
        int32_t v = *valueIntegerCell(a);
        *out = op.onInteger ? tempInteger(op.onInteger(v)) : tempFloat(op.onFloat(numberAsFloat(v)));
        break;
    }
    case typeFloat:
        *out = tempFloat(op.onFloat(*valueFloatCell(a)));
        break;
    case typeVector: {
        // All four components are computed before tempVector writes, so a result that lands on the
        // operand's own cell cannot mix old and new components.
        Vector4 v = applyToVector(op, *valueVectorCell(a));
        *out = tempVector(v.x, v.y, v.z, v.w);
        break;
    }
    case typeIntegers: {
        // The local copy keeps the operand's count and data pointer even if arrayPrepare works on
        // the very cell the operand names. The pin above keeps the elements themselves; both are
        // needed. The two array cases below do the same.
        SharedArray<int32_t> source = *valueTypedCell<int32_t>(a);
        *out = applyToIntegers(op, source);
        break;
    }
    case typeFloats: {
        SharedArray<float> source = *valueTypedCell<float>(a);
        *out = applyToFloats(op, source);
        break;
    }
    case typeVectors: {
        SharedArray<Vector4> source = *valueTypedCell<Vector4>(a);
        *out = applyToVectors(op, source);
        break;
    }
    default:
        break;
    }
    return out;
}

// Float forms are computed in double and rounded once when stored.
float mathSin(float x) { return float(std::sin(double(x))); }
float mathCos(float x) { return float(std::cos(double(x))); }
float mathTan(float x) { return float(std::tan(double(x))); }
// Outside -1 to 1 the library function gives NaN, which is passed on as the result; the same holds
// for mathAcos.
float mathAsin(float x) { return float(std::asin(double(x))); }
float mathAcos(float x) { return float(std::acos(double(x))); }
float mathAtan(float x) { return float(std::atan(double(x))); }
float mathExp(float x) { return float(std::exp(double(x))); }
// A negative operand gives NaN, not an error.
float mathSqrt(float x) { return float(std::sqrt(double(x))); }
// Clearing the sign is exact, so this one needs no detour through double.
float mathAbs(float x) { return std::fabs(x); }
// The product of two floats fits a double exactly, so the conversion back is the only rounding.
float mathSqr(float x) { return float(double(x) * double(x)); }

// The lowest 32-bit integer has no positive counterpart, and a plain minus on it would be
// undefined; intNeg does the negation instead.
int32_t intAbs(int32_t a) { return a < 0 ? intNeg(a) : a; }
// Squares soon leave the 32-bit range: 50000 squared is 2500000000, above the limit of 2147483647.
// The product therefore goes through intMul and not a plain multiplication.
int32_t intSqr(int32_t a) { return intMul(a, a); }

// The rule of each unary maths operator, by its id.
template <uint16_t op>
constexpr UnaryMath unaryMath = {};
// These specialisations must stand before the first use of unaryMath with the same id. An operator
// without one gets the empty rule, whose null onFloat must not be called.
template <> constexpr UnaryMath unaryMath<opIdNegate> = {integerNegateRule, floatNegateRule};
template <> constexpr UnaryMath unaryMath<opIdAbs> = {intAbs, mathAbs};
// The null first entry makes integer operands go through float and give a FLOAT, here and in the
// other entries that have it.
template <> constexpr UnaryMath unaryMath<opIdSin> = {nullptr, mathSin};
template <> constexpr UnaryMath unaryMath<opIdCos> = {nullptr, mathCos};
template <> constexpr UnaryMath unaryMath<opIdTan> = {nullptr, mathTan};
template <> constexpr UnaryMath unaryMath<opIdAsin> = {nullptr, mathAsin};
template <> constexpr UnaryMath unaryMath<opIdAcos> = {nullptr, mathAcos};
template <> constexpr UnaryMath unaryMath<opIdAtan> = {nullptr, mathAtan};
template <> constexpr UnaryMath unaryMath<opIdExp> = {nullptr, mathExp};
template <> constexpr UnaryMath unaryMath<opIdRad> = {nullptr, radiansFromDegrees};
template <> constexpr UnaryMath unaryMath<opIdDeg> = {nullptr, degreesFromRadians};
// With a rule for each number type, an INTEGER operand stays an INTEGER and does not pass through
// float.
template <> constexpr UnaryMath unaryMath<opIdDegClp> = {angleWrapInt, angleWrapFloat};
template <> constexpr UnaryMath unaryMath<opIdSgn> = {intSign, floatSign};
template <> constexpr UnaryMath unaryMath<opIdSqr> = {intSqr, mathSqr};
template <> constexpr UnaryMath unaryMath<opIdSqrt> = {nullptr, mathSqrt};


// The float path of an operator that gives a FLOAT: a FLOAT operand, or an
// INTEGER one where the operator converts integers first, read on its path
// and taken through the operator's own float rule.
template <const UnaryMath& op>
FloatPathResult floatPathUnaryMath(ExecFrame* frame, CodeNode* node) {
    CodeNode* a = node->childA;
    // The operand's float path is tried first. If it does not report ok, its value is ignored and
    // the integer path may still answer.
    if (FloatPathHandler path = a->floatPath) {
        FloatPathResult r = path(frame, a);
        if (r.ok) return {op.onFloat(r.value), true};
    }
    // An operator with its own integer rule gives an INTEGER for an INTEGER operand, so a float
    // path must not answer for it.
    if (op.onInteger == nullptr) {
        if (IntPathHandler path = a->intPath) {
            IntPathResult r = path(frame, a);
            if (r.ok) return {op.onFloat(numberAsFloat(r.value)), true};
        }
    }
    // The zero is only a filler: callers must look at ok before using the value, as this function
    // does with its operand's paths.
    return {0.0f, false};
}

// Reads the paths already set on the operand, so operands must have theirs chosen before the node
// above them. For an operator with an integer rule, an operand that has only an integer path is
// not enough, and the result is null.
template <const UnaryMath& op>
FloatPathHandler unaryMathPath(const CodeNode* node) {
    const CodeNode* a = node->childA;
    return a->floatPath || (op.onInteger == nullptr && a->intPath) ? floatPathUnaryMath<op> : nullptr;
}

}  // namespace

FloatPathHandler unaryMathFloatPathChoose(const CodeNode* node) {
    using PathChooser = FloatPathHandler (*)(const CodeNode*);
    // Built at compile time with one entry per operator id. The constexpr test keeps unaryMathPath
    // from being instantiated with the empty rule of operators outside this family.
    constexpr auto choosers = operatorTableOf<PathChooser>([]<uint16_t op>() -> PathChooser {
        if constexpr (operatorHas(op, formFloatPath) && operatorFamily(op) == ruleUnaryMath)
            return unaryMathPath<unaryMath<op>>;
        else return nullptr;
    });
    // The range test on the word has to come before it indexes operatorHandlers. A node whose
    // handler is not the operator's usual one gets no path, since the path would bypass that
    // handler.
    if (node->kind != nodeKindUnary || !node->childA || node->word >= operatorHandlerCount ||
        node->handler != operatorHandlers[node->word])
        return nullptr;
    PathChooser choose = choosers[node->word];
    // The entry is null for operators without a float path, and the chooser itself may still
    // return null when the operand has no suitable path.
    return choose ? choose(node) : nullptr;
}

// The handlers from here down differ only in the rule they pass. The float paths use the same
// unaryMath entries, so a change to a rule reaches both ways of evaluating the operator.
Value* opNegate(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdNegate>); }
Value* opAbs(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdAbs>); }
Value* opSin(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdSin>); }
Value* opCos(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdCos>); }
Value* opTan(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdTan>); }
Value* opAsin(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdAsin>); }
Value* opAcos(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdAcos>); }
Value* opAtan(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdAtan>); }
Value* opExp(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdExp>); }
Value* opRad(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdRad>); }
Value* opDeg(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdDeg>); }
Value* opDegClp(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdDegClp>); }
Value* opSgn(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdSgn>); }
Value* opSqr(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdSqr>); }
Value* opSqrt(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryMath<opIdSqrt>); }
