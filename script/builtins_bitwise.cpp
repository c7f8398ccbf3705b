/*
 * Gives scripts bit operations on integers, the building of vectors from separate components, a
 * 2x2 transform of points and the angle of a direction. Each built-in reads its operands from the
 * call record, chooses a scalar or an array path from their types and writes its answer as the
 * call's result. The two-operand bit operators share one loop and differ only in the function
 * handed to it. The two-array form of xform2 sets no result and overwrites its arguments instead.
 * Arrays taken by value through callArgIntegers or callArgFloats are released before returning,
 * while those reached by pointer are not.
 */
#include "script/builtins_bitwise.h"

#include <algorithm>
#include <cmath>

#include "core/int_math.h"
#include "core/maths.h"
#include "script/builtins_support.h"
#include "script/conversions.h"

// ---- bitwise ----

using BitOp = int32_t (*)(int32_t, int32_t);

static int32_t bitOr(int32_t a, int32_t b) { return a | b; }
static int32_t bitAnd(int32_t a, int32_t b) { return a & b; }
// Clears in a the bits that are set in b: 7 and 2 give 5, not the -3 that complementing a & b
// would give.
static int32_t bitNand(int32_t a, int32_t b) { return a & ~b; }
static int32_t bitXor(int32_t a, int32_t b) { return a ^ b; }

// Two scalars give an INTEGER; otherwise a copy of the first operand as
// INTEGERS, combined element by element with the second operand repeating.
static void bitwiseBinary(CallRecord* record, BitOp op) {
    if (builtinArgCount(record) < 2) return;
    Value a = callArg(0, record);
    Value b = callArg(1, record);
    // One array among the operands is enough to leave this branch, so a scalar paired with an
    // array is combined by the loop below.
    if (!valueIsArrayType(a.type) && !valueIsArrayType(b.type)) {
        callResultInteger(record, op(valueAsInteger(a), valueAsInteger(b)));
        return;
    }
    const SharedArray<int32_t>* first = valueGetIntegers(a);
    SharedArray<int32_t> second = callArgIntegers(1, record);
    int32_t n = builtinArrayCount(first);
    int32_t m = builtinArrayCount(&second);
    int32_t* out = builtinResultTyped<int32_t>(record, typeIntegers, n);
    // memcpy must not be given a null pointer even for zero bytes, hence the test for an empty
    // first operand.
    if (n > 0) memcpy(out, first->data, size_t(n) * sizeof(int32_t));
    // An empty second operand has nothing to repeat: the result stays a plain copy of the first,
    // and data[j] is not read.
    if (m > 0)
        for (int32_t i = 0, j = 0; i < n; i++) {
            out[i] = op(out[i], second.data[j]);
            // The index wraps without a division: [1, 2, 4, 8] or [16, 32] gives [17, 34, 20, 40].
            if (++j == m) j = 0;
        }
    arrayRelease(second);
}

void builtinOr(CallRecord* record) { bitwiseBinary(record, bitOr); }
void builtinAnd(CallRecord* record) { bitwiseBinary(record, bitAnd); }
void builtinNand(CallRecord* record) { bitwiseBinary(record, bitNand); }
void builtinXor(CallRecord* record) { bitwiseBinary(record, bitXor); }
void builtinShl(CallRecord* record) { bitwiseBinary(record, intShl); }
void builtinShr(CallRecord* record) { bitwiseBinary(record, intShr); }

void builtinNob(CallRecord* record) {
    if (builtinArgCount(record) < 1) return;
    Value a = callArg(0, record);
    if (!valueIsArrayType(a.type)) {
        callResultInteger(record, ~valueAsInteger(a));
        return;
    }
    const SharedArray<int32_t>* in = valueGetIntegers(a);
    int32_t n = builtinArrayCount(in);
    int32_t* out = builtinResultTyped<int32_t>(record, typeIntegers, n);
    for (int32_t i = 0; i < n; i++) out[i] = ~in->data[i];
}

// ---- vectors ----

// Component k of vector i is element i of array k, shorter arrays repeating;
// an empty array or a missing one gives 0.0.
void builtinVectors(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    // A wrong number of components still sets a result, an empty VECTORS array.
    if (argc < 1 || argc > 4) {
        builtinResultArray(record, typeVectors, 0);
        return;
    }
    SharedArray<float> parts[4];
    int32_t counts[4] = {0, 0, 0, 0};
    int32_t n = 0;
    for (int32_t k = 0; k < argc; k++) {
        parts[k] = callArgFloats(k, record);
        counts[k] = builtinArrayCount(&parts[k]);
        n = std::max(n, counts[k]);
    }
    Vector4* out = builtinResultTyped<Vector4>(record, typeVectors, n);
    int32_t j[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < argc; k++) {
            if (counts[k] == 0) continue;
            c[k] = parts[k].data[j[k]];
            // Each array has its own cursor, so lengths may differ freely: x = [1, 2, 3] and y =
            // [10, 20] give (1, 10, 0, 0), (2, 20, 0, 0) and (3, 10, 0, 0).
            if (++j[k] == counts[k]) j[k] = 0;
        }
        out[i] = Vector4{c[0], c[1], c[2], c[3]};
    }
    for (int32_t k = 0; k < argc; k++) arrayRelease(parts[k]);
}

// ---- xform2 ----

// Columns (m.x, m.y) and (m.z, m.w): (x, y) maps to (m.x x + m.z y, m.y x + m.w y).
static float xformX(const Vector4& m, float x, float y) { return m.z * y + m.x * x; }
// With m = (0, 1, -1, 0) the point (1, 0) goes to (0, 1), a quarter turn.
static float xformY(const Vector4& m, float x, float y) { return m.w * y + m.y * x; }

void builtinXform2(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) return;
    Vector4 m = callArgVector(0, record);
    Value p = callArg(1, record);
    // Both coordinates must be FLOATS arrays for the in-place form; otherwise a third argument is
    // ignored.
    if (p.type == typeFloats && argc >= 3 && callArg(2, record).type == typeFloats) {
        SharedArray<float>* xs = valueTypedCell<float>(p);
        SharedArray<float>* ys = valueTypedCell<float>(callArg(2, record));
        // Elements of the longer array past this count keep their values.
        int32_t n = std::min(builtinArrayCount(xs),
                             builtinArrayCount(ys));
        for (int32_t i = 0; i < n; i++) {
            // Both coordinates are read before either is stored, because the new y still needs the
            // old x.
            float x = xs->data[i], y = ys->data[i];
            xs->data[i] = xformX(m, x, y);
            ys->data[i] = xformY(m, x, y);
        }
        return;
    }
    if (p.type == typeFloats) {
        const SharedArray<float>* in = valueTypedCell<float>(p);
        // Floats are taken as x, y pairs, so an odd last one is dropped: 5 floats give 4.
        int32_t n = builtinCellCount(valueArrayCell(p)) / 2 * 2;
        float* out = builtinResultTyped<float>(record, typeFloats, n);
        for (int32_t i = 0; i < n; i += 2) {
            float x = in->data[i], y = in->data[i + 1];
            out[i] = xformX(m, x, y);
            out[i + 1] = xformY(m, x, y);
        }
        return;
    }
    if (p.type == typeVectors) {
        const SharedArray<Vector4>* in = valueTypedCell<Vector4>(p);
        int32_t n = builtinCellCount(valueArrayCell(p));
        Vector4* out = builtinResultTyped<Vector4>(record, typeVectors, n);
        for (int32_t i = 0; i < n; i++) {
            Vector4 v = in->data[i];
            out[i] = Vector4{xformX(m, v.x, v.y), xformY(m, v.x, v.y), v.z, v.w};
        }
        return;
    }
    Vector4 v = valueAsVector(p);
    callResultVector(record, xformX(m, v.x, v.y), xformY(m, v.x, v.y), v.z, v.w);
}

// ---- polar ----

// y is not normalised: only unit directions give meaningful angles.
static float polarAngle(float x, float y) {
    // acos covers only 0 to pi, and the sign of x picks the half of the turn: (1, 0) gives pi/2,
    // while (-1, 0) gives angleTwoPi - pi/2. A y outside -1 to 1 gives NaN.
    double a = std::acos(double(y));
    return x >= 0.0f ? float(a) : float(double(float(angleTwoPi)) - a);
}

void builtinPolar(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 1) return;
    Value first = callArg(0, record);
    if (argc == 1 && !valueIsArrayType(first.type)) {
        Vector4 v = valueAsVector(first);
        callResultFloat(record, polarAngle(v.x, v.y));
    } else if (argc == 1) {
        const SharedArray<Vector4>* in = valueGetVectors(first);
        int32_t n = builtinArrayCount(in);
        float* out = builtinResultTyped<float>(record, typeFloats, n);
        for (int32_t i = 0; i < n; i++) out[i] = polarAngle(in->data[i].x, in->data[i].y);
    } else if (!valueIsArrayType(first.type)) {
        callResultFloat(record, polarAngle(valueAsFloat(first), callArgFloat(1, record)));
    } else {
        const SharedArray<float>* xs = valueGetFloats(first);
        const SharedArray<float>* ys = valueGetFloats(callArg(1, record));
        // Nothing repeats here: the result is as long as the shorter array.
        int32_t n = std::min(builtinArrayCount(xs),
                             builtinArrayCount(ys));
        float* out = builtinResultTyped<float>(record, typeFloats, n);
        for (int32_t i = 0; i < n; i++) out[i] = polarAngle(xs->data[i], ys->data[i]);
    }
}
