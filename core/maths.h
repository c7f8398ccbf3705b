#pragma once
// Small numeric tools shared by several subsystems: the random formulas over
// the engine generator, polygon area and triangulation, index sorting by float
// keys, integer rectangles, quaternions, signs and angle conversions.
// Everything is single precision.
#include <cstdint>

#include "core/vector.h"

using Quaternion = Vector4;

// x1 and y1 are exclusive; empty when x0 >= x1 or y0 >= y1.
struct Rect {
    int32_t x0, y0, x1, y1;
};

struct MathsState {
    uint32_t randomCarry;   // feeds bits 15 and 31 into the next random32
    const float* sortKeys;  // keys read by indexCompareByFloatKey
};

extern MathsState mathsState;

// Angle constants, as asin(1) and acos(-1) give them in double precision.
constexpr double angleHalfPi = 1.5707963267948966;  // asin(1)
constexpr double anglePi = 3.141592653589793;       // acos(-1)
constexpr double angleTwoPi = 6.283185307179586;    // 2 acos(-1)
constexpr double angleSqrt2 = 1.4142135623730951;   // bits 0x3FF6A09E667F3BCD
// The float nearest 1/180 (bits 0x3BB60B61), as the radian conversion uses it.
constexpr float angleOneOver180 = 0.0055555557f;

// Bounds are ordered by the caller (lo <= hi).
int32_t randomInt(int32_t lo, int32_t hi);
float randomFloat(float lo, float hi);
int32_t randomCoin();
int32_t randomIndex(int32_t count);
uint32_t random32();

// points: n points of two floats each. Positive counter-clockwise (y up).
float polygonArea(const float* points, int32_t n);
// Ear clipping: out receives n - 2 index triples; false for n < 3, collinear
// points or a polygon it cannot clip (out then holds the triples so far).
bool polygonTriangulate(int32_t n, const float* points, int32_t* out);

// Comparison over mathsState.sortKeys: -1, 0 or 1; NaN keys sort last.
int indexCompareByFloatKey(const void* a, const void* b);
// idx = 0 .. n - 1 ordered by ascending key (stable; NaN keys last).
void indexSortByFloatKey(const float* keys, int32_t* idx, int32_t n);

// The overlap of a and b; an empty one is all zeros. Inline: every draw
// clips through it.
inline void rectIntersect(Rect& target, const Rect& a, const Rect& b) {
    Rect r = {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
              a.y1 < b.y1 ? a.y1 : b.y1};
    target = r.x0 < r.x1 && r.y0 < r.y1 ? r : Rect{0, 0, 0, 0};
}

Quaternion quatMul(const Quaternion& a, const Quaternion& b);
Quaternion quatConjugate(const Quaternion& q);
// v = (axis x, y, z, angle in radians); the axis is used as given.
Quaternion quatFromAxisAngle(const Vector4& v);
// (axis, angle); the identity gives axis (0, 0, 0) and angle 0.
Vector4 quatToAxisAngle(const Quaternion& q);
// q v conjugate(q), with v's w as the scalar part.
Vector4 quatRotateVector(const Vector4& v, const Quaternion& q);

int32_t intSign(int32_t a);
// 0.0 and -0.0 come back as they are; NaN gives 1.0.
float floatSign(float x);
Vector4 vectorSign(Vector4 v);

// Angles in degrees wrapped into -180 to 180, both ends kept.
int32_t angleWrapInt(int32_t a);
// NaN comes back unchanged, an infinity gives NaN.
float angleWrapFloat(float x);
Vector4 angleWrapVector(Vector4 v);

float radiansFromDegrees(float degrees);
float degreesFromRadians(float radians);
