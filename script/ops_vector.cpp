// Vector products: length and squared length, the cross product and the
// four- and three-component dot products. A VECTORS left operand works
// element by element with the right's elements reused cyclically; numeric
// arrays reduce to one number; sums are accumulated in double precision and
// stored as a single float.
#include <cmath>

#include "script/operators.h"
#include "script/ops_common.h"
#include "script/temporaries.h"

namespace {

// Widening the first factor makes each product a double, so a component of 1e30 squares to 1e60
// instead of overflowing float; length's square root then brings the sum back into float range.
double squares4(const Vector4& v) {
    return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z + double(v.w) * v.w;
}

double dot4(const Vector4& a, const Vector4& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}

double dot3(const Vector4& a, const Vector4& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// w of both is ignored and the result's w is 0.
Vector4 cross3(const Vector4& a, const Vector4& b) {
    // Operand order sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them gives
    // (0,0,-1). Both products and their difference are taken in double before the one narrowing.
    return {float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
            float(double(a.x) * b.y - double(a.y) * b.x), 0.0f};
}

// Integer elements are widened before they are multiplied, so 100000 squared does not overflow
// int32. No elements give 0.
template <typename T>
double sumOfSquares(const T* data, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; i++) sum += double(data[i]) * double(data[i]);
    return sum;
}

// One body serves both operators, with root fixed at compile time: the numeric array {3, 4} sums
// to 25 and gives 5 with root, 25 without.
template <bool root>
Value* length(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    auto finish = [](double s) { return float(root ? std::sqrt(s) : s); };
    HeldArray source(a);
    // Anything that is not an array is switched on as typeNone and so reaches default, where it is
    // read as one vector. Arrays of other element types end up there too.
    switch (opIsArray(a) ? a.type : typeNone) {
    case typeIntegers: *out = tempFloat(finish(sumOfSquares(source.as<int32_t>(), source.count))); return out;
    case typeFloats: *out = tempFloat(finish(sumOfSquares(source.as<float>(), source.count))); return out;
    case typeVectors: {
        Value result = opTempArray(typeFloats, source.count);
        float* to = opTempData<float>(result);
        for (int32_t i = 0; i < source.count; i++) to[i] = finish(squares4(source.as<Vector4>()[i]));
        *out = result;
        return out;
    }
    default: *out = tempFloat(finish(squares4(valueAsVector(a)))); return out;
    }
}

// One float per left vector: f(left[i], right[i mod m]); empty when the
// right has no elements.
template <typename F>
Value vectorsToFloats(const HeldArray& left, const HeldArray& right, F f) {
    // An empty right operand forces n to 0, which also keeps the loop from reading right's element
    // 0.
    int32_t n = right.count > 0 ? left.count : 0;
    Value result = opTempArray(typeFloats, n);
    float* to = opTempData<float>(result);
    for (int32_t i = 0, j = 0; i < n; i++) {
        to[i] = float(f(left.as<Vector4>()[i], right.as<Vector4>()[j]));
        // j wraps by comparison instead of a modulo: five left and two right elements pair as 0-0,
        // 1-1, 2-0, 3-1, 4-0.
        if (++j == right.count) j = 0;
    }
    return result;
}

}  // namespace

Value* opLength(Value* out, ExecFrame* frame, CodeNode* node) { return length<true>(out, frame, node); }
Value* opLengthSquared(Value* out, ExecFrame* frame, CodeNode* node) { return length<false>(out, frame, node); }

Value* opCross(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    // The left operand alone decides the shape of the result: a single vector on the left gives a
    // single vector even when the right is an array, which is then read through valueAsVector.
    if (!opIsArray(a) || a.type != typeVectors) {
        Vector4 r = cross3(valueAsVector(a), valueAsVector(b));
        *out = tempVector(r.x, r.y, r.z, r.w);
        return out;
    }
    HeldArray left(a);
    HeldArray right(opArrayAs(typeVectors, b));
    Value result = opTempArray(typeVectors, left.count);
    Vector4* to = opTempData<Vector4>(result);
    const Vector4* l = left.as<Vector4>();
    // With nothing to pair against, the left elements are copied unchanged, w included, whereas
    // cross3 would set w to 0. The dot products differ here: they give an empty array.
    if (right.count == 0) {
        if (left.count) memcpy(static_cast<void*>(to), l, size_t(left.count) * sizeof(Vector4));
    } else {
        for (int32_t i = 0, j = 0; i < left.count; i++) {
            to[i] = cross3(l[i], right.as<Vector4>()[j]);
            if (++j == right.count) j = 0;
        }
    }
    *out = result;
    return out;
}

// "**": numeric arrays pair up to the shorter one's length.
Value* opDot4(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    // Only the left type picks the branch; the right operand is converted to match it.
    uint32_t type = opIsArray(a) ? a.type : typeNone;
    if (type == typeIntegers || type == typeFloats) {
        HeldArray left(opArrayAs(typeFloats, a));
        HeldArray right(opArrayAs(typeFloats, b));
        // Surplus elements of the longer array are ignored: {1, 2, 3} with {4, 5} gives 1*4 + 2*5
        // = 14. If either side is empty the result is 0.
        int32_t n = left.count < right.count ? left.count : right.count;
        double sum = 0.0;
        for (int32_t i = 0; i < n; i++) sum += double(left.as<float>()[i]) * right.as<float>()[i];
        *out = tempFloat(float(sum));
    } else if (type == typeVectors) {
        HeldArray left(a);
        HeldArray right(opArrayAs(typeVectors, b));
        *out = vectorsToFloats(left, right, dot4);
    } else {
        *out = tempFloat(float(dot4(valueAsVector(a), valueAsVector(b))));
    }
    return out;
}

Value* opDot3(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    // Unlike opDot4 there is no branch for numeric arrays: a left operand of integers or floats is
    // read as one vector, and the result is a single number.
    if (opIsArray(a) && a.type == typeVectors) {
        HeldArray left(a);
        HeldArray right(opArrayAs(typeVectors, b));
        *out = vectorsToFloats(left, right, dot3);
    } else {
        *out = tempFloat(float(dot3(valueAsVector(a), valueAsVector(b))));
    }
    return out;
}
