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
