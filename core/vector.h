#pragma once
// Four floats: a point, a vector (the script type VECTOR) or a quaternion
// (w is then the scalar part).
struct Vector4 {
    float x, y, z, w;
};

// All four components compare equal as floats (0.0 equals -0.0, NaN nothing).
inline bool vectorEquals(const Vector4& a, const Vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Four-component arithmetic, w included.
Vector4 vectorAdd(Vector4 a, Vector4 b);
Vector4 vectorSub(Vector4 a, Vector4 b);
Vector4 vectorMul(Vector4 a, Vector4 b);
Vector4 vectorMod(Vector4 a, Vector4 b);
Vector4 vectorAddScalar(Vector4 a, float s);
Vector4 vectorSubScalar(Vector4 a, float s);
Vector4 vectorMulScalar(Vector4 a, float s);
// Multiplies by the reciprocal of s: s = 0 gives infinities, NaN for zeros.
Vector4 vectorDivScalar(Vector4 a, float s);
Vector4 vectorModScalar(Vector4 a, float s);
Vector4 vectorNegate(Vector4 a);
