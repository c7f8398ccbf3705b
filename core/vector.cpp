/*
 * Component-wise arithmetic on four floats, where w is treated like the other three; the functions
 * keep no state and return new values.
 */
#include "core/vector.h"

#include <cmath>

Vector4 vectorAdd(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector4 vectorSub(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vector4 vectorMul(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// The result takes the sign of a: -5.5 mod 3 is -2.5, not 0.5. A zero b gives NaN.
static float floatMod(float a, float b) { return float(std::fmod(double(a), double(b))); }

Vector4 vectorMod(Vector4 a, Vector4 b) {
    return {floatMod(a.x, b.x), floatMod(a.y, b.y), floatMod(a.z, b.z), floatMod(a.w, b.w)};
}

Vector4 vectorAddScalar(Vector4 a, float s) { return {a.x + s, a.y + s, a.z + s, a.w + s}; }
Vector4 vectorSubScalar(Vector4 a, float s) { return {a.x - s, a.y - s, a.z - s, a.w - s}; }
Vector4 vectorMulScalar(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

// One division serves four products, so results can differ from a true division in the last bit.
Vector4 vectorDivScalar(Vector4 a, float s) { return vectorMulScalar(a, 1.0f / s); }

Vector4 vectorModScalar(Vector4 a, float s) {
    return {floatMod(a.x, s), floatMod(a.y, s), floatMod(a.z, s), floatMod(a.w, s)};
}

Vector4 vectorNegate(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
