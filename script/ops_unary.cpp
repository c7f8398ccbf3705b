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

struct UnaryMath {
    int32_t (*onInteger)(int32_t);  // null: integers are converted to float first
    float (*onFloat)(float);
};

Vector4 applyToVector(const UnaryMath& op, Vector4 v) {
    return {op.onFloat(v.x), op.onFloat(v.y), op.onFloat(v.z), op.onFloat(v.w)};
}

Value applyToIntegers(const UnaryMath& op, const SharedArray<int32_t>& a) {
    int32_t n = a.count;
    if (op.onInteger) {
        Value r = tempIntegers();
        SharedArray<int32_t>* out = valueTypedCell<int32_t>(r);
        arrayPrepare(*out, n);
        for (int32_t i = 0; i < n; i++) out->data[i] = op.onInteger(a.data[i]);
        return r;
    }
    Value r = tempFloats();
    SharedArray<float>* out = valueTypedCell<float>(r);
    arrayPrepare(*out, n);
    for (int32_t i = 0; i < n; i++) out->data[i] = op.onFloat(float(a.data[i]));
    return r;
}

Value applyToFloats(const UnaryMath& op, const SharedArray<float>& a) {
    int32_t n = a.count;
    Value r = tempFloats();
    SharedArray<float>* out = valueTypedCell<float>(r);
    arrayPrepare(*out, n);
    for (int32_t i = 0; i < n; i++) out->data[i] = op.onFloat(a.data[i]);
    return r;
}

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
    if (!a.payload) return out;
    // The result may land on a stale temporary that the operand still names;
    // the pin keeps the operand's elements readable while the result is written.
    ArrayPin pin(a);
    switch (a.type) {
    case typeInteger: {
        int32_t v = *valueIntegerCell(a);
        *out = op.onInteger ? tempInteger(op.onInteger(v)) : tempFloat(op.onFloat(float(v)));
        break;
    }
    case typeFloat:
        *out = tempFloat(op.onFloat(*valueFloatCell(a)));
        break;
    case typeVector: {
        Vector4 v = applyToVector(op, *valueVectorCell(a));
        *out = tempVector(v.x, v.y, v.z, v.w);
        break;
    }
    case typeIntegers: {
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
float mathAsin(float x) { return float(std::asin(double(x))); }
float mathAcos(float x) { return float(std::acos(double(x))); }
float mathAtan(float x) { return float(std::atan(double(x))); }
float mathExp(float x) { return float(std::exp(double(x))); }
float mathSqrt(float x) { return float(std::sqrt(double(x))); }
float mathAbs(float x) { return std::fabs(x); }
float mathSqr(float x) { return float(double(x) * double(x)); }

int32_t intAbs(int32_t a) { return a < 0 ? intNeg(a) : a; }
int32_t intSqr(int32_t a) { return intMul(a, a); }

constexpr UnaryMath unaryNegate = {integerNegateRule, floatNegateRule};
constexpr UnaryMath unaryAbs = {intAbs, mathAbs};
constexpr UnaryMath unarySin = {nullptr, mathSin};
constexpr UnaryMath unaryCos = {nullptr, mathCos};
constexpr UnaryMath unaryTan = {nullptr, mathTan};
constexpr UnaryMath unaryAsin = {nullptr, mathAsin};
constexpr UnaryMath unaryAcos = {nullptr, mathAcos};
constexpr UnaryMath unaryAtan = {nullptr, mathAtan};
constexpr UnaryMath unaryExp = {nullptr, mathExp};
constexpr UnaryMath unaryRad = {nullptr, radiansFromDegrees};
constexpr UnaryMath unaryDeg = {nullptr, degreesFromRadians};
constexpr UnaryMath unaryDegClp = {angleWrapInt, angleWrapFloat};
constexpr UnaryMath unarySgn = {intSign, floatSign};
constexpr UnaryMath unarySqr = {intSqr, mathSqr};
constexpr UnaryMath unarySqrt = {nullptr, mathSqrt};


// The float path of an operator that gives a FLOAT: a FLOAT operand, or an
// INTEGER one where the operator converts integers first, read on its path
// and taken through the operator's own float rule.
template <const UnaryMath& op>
FloatPathResult floatPathUnaryMath(ExecFrame* frame, CodeNode* node) {
    CodeNode* a = node->childA;
    if (FloatPathHandler path = a->floatPath) {
        FloatPathResult r = path(frame, a);
        if (r.ok) return {op.onFloat(r.value), true};
    }
    if (op.onInteger == nullptr) {
        if (IntPathHandler path = a->intPath) {
            IntPathResult r = path(frame, a);
            if (r.ok) return {op.onFloat(float(r.value)), true};
        }
    }
    return {0.0f, false};
}

template <const UnaryMath& op>
FloatPathHandler unaryMathPath(const CodeNode* node) {
    const CodeNode* a = node->childA;
    return a->floatPath || (op.onInteger == nullptr && a->intPath) ? floatPathUnaryMath<op> : nullptr;
}

}  // namespace

FloatPathHandler unaryMathFloatPathChoose(const CodeNode* node) {
    if (node->kind != nodeKindUnary || !node->childA || node->word >= operatorHandlerCount ||
        node->handler != operatorHandlers[node->word])
        return nullptr;
    switch (node->word) {
    case opIdAbs: return unaryMathPath<unaryAbs>(node);
    case opIdSin: return unaryMathPath<unarySin>(node);
    case opIdCos: return unaryMathPath<unaryCos>(node);
    case opIdTan: return unaryMathPath<unaryTan>(node);
    case opIdAsin: return unaryMathPath<unaryAsin>(node);
    case opIdAcos: return unaryMathPath<unaryAcos>(node);
    case opIdAtan: return unaryMathPath<unaryAtan>(node);
    case opIdExp: return unaryMathPath<unaryExp>(node);
    case opIdRad: return unaryMathPath<unaryRad>(node);
    case opIdDeg: return unaryMathPath<unaryDeg>(node);
    case opIdDegClp: return unaryMathPath<unaryDegClp>(node);
    case opIdSgn: return unaryMathPath<unarySgn>(node);
    case opIdSqr: return unaryMathPath<unarySqr>(node);
    case opIdSqrt: return unaryMathPath<unarySqrt>(node);
    default: return nullptr;
    }
}

Value* opNegate(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryNegate); }
Value* opAbs(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryAbs); }
Value* opSin(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unarySin); }
Value* opCos(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryCos); }
Value* opTan(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryTan); }
Value* opAsin(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryAsin); }
Value* opAcos(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryAcos); }
Value* opAtan(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryAtan); }
Value* opExp(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryExp); }
Value* opRad(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryRad); }
Value* opDeg(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryDeg); }
Value* opDegClp(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unaryDegClp); }
Value* opSgn(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unarySgn); }
Value* opSqr(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unarySqr); }
Value* opSqrt(Value* out, ExecFrame* frame, CodeNode* node) { return unaryApply(out, frame, node, unarySqrt); }
