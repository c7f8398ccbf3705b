/*
 * Scales generator draws into random values, measures and triangulates polygons, sorts indices by
 * float keys, and handles quaternions, signs and angles. Two things outlive a call, both in
 * mathsState: the carry bits that link one random32 to the next, and the key pointer through which
 * the sort comparison finds its keys. That pointer is shared, so two sorts must not run at the
 * same time. Triangulation takes the winding from polygonArea and then tests one corner at a time
 * with polygonIsEar.
 */
#include "core/maths.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/random.h"

constinit MathsState mathsState = {0, nullptr};

int32_t randomInt(int32_t lo, int32_t hi) {
    // The product in 64 bits: equal to the 32-bit formula wherever that one
    // did not wrap, and inside [lo, hi] for every range.
    int64_t span = int64_t(hi) - lo + 1;
    // The span counts both ends, which makes hi reachable: for 1 to 6 a draw of 32767 gives 32767
    // * 6 / 32768 = 5, so 6.
    return int32_t(lo + int64_t(rngNext()) * span / 32768);
}

float randomFloat(float lo, float hi) {
    const float k = std::bit_cast<float>(0x38000100u);  // just under 1/32767
    float r = float(rngNext());
    float scaled = r * (hi - lo);
    // For 0 to 1 a draw of 32767 gives 1 - 2^-30, which rounds to 1.0f, so hi itself can come out.
    return lo + scaled * k;
}

int32_t randomCoin() { return rngNext() * 2 / 32768; }

// A count of 0 gives 0, so the caller has to rule out an empty list first.
int32_t randomIndex(int32_t count) { return int32_t(int64_t(rngNext()) * count / 32768); }

uint32_t random32() {
    uint32_t r1 = uint32_t(rngNext());
    uint32_t r2 = uint32_t(rngNext());
    // Draws below 32768 fill bits 16 to 30 and 0 to 14. Bits 31 and 15 are filled by bits 30 and
    // 14 of the previous result, and are clear on the first call.
    uint32_t result = (r1 << 16) | r2 | mathsState.randomCarry;
    mathsState.randomCarry = (result & 0xC0004000u) << 1;
    return result;
}

float polygonArea(const float* points, int32_t n) {
    if (n < 3) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i == 0 ? n - 1 : i - 1;
        sum += points[2 * j] * points[2 * i + 1] - points[2 * i] * points[2 * j + 1];
    }
    return 0.5f * sum;
}

// The corner at v must turn left by a small margin; the negated comparison also refuses NaN. No
// other remaining vertex may lie inside the triangle or on its edge, so a duplicate of a corner
// blocks the ear too.
static bool polygonIsEar(const float* p, const int32_t* idx, int32_t m, int32_t u, int32_t v, int32_t w) {
    float ax = p[2 * idx[u]], ay = p[2 * idx[u] + 1];
    float bx = p[2 * idx[v]], by = p[2 * idx[v] + 1];
    float cx = p[2 * idx[w]], cy = p[2 * idx[w] + 1];
    if (!((bx - ax) * (cy - ay) - (cx - ax) * (by - ay) >= 1e-10f)) return false;
    for (int32_t i = 0; i < m; i++) {
        if (i == u || i == v || i == w) continue;
        float px = p[2 * idx[i]], py = p[2 * idx[i] + 1];
        if ((py - by) * (cx - bx) - (cy - by) * (px - bx) >= 0.0f &&
            (ax - cx) * (py - cy) - (px - cx) * (ay - cy) >= 0.0f &&
            (py - ay) * (bx - ax) - (px - ax) * (by - ay) >= 0.0f)
            return false;
    }
    return true;
}

bool polygonTriangulate(int32_t n, const float* points, int32_t* out) {
    if (n < 3) return false;
    auto* idx = static_cast<int32_t*>(memHeapAlloc(size_t(memByteSize(n, 4))));
    bool forward = polygonArea(points, n) > 0.0f;
    // A clockwise polygon is walked backwards, since the ear test accepts only left turns.
    for (int32_t i = 0; i < n; i++) idx[i] = forward ? i : n - 1 - i;
    int32_t m = n;
    // Two tries per remaining vertex, refilled after each clip. Without this limit a polygon with
    // no ear left would loop forever.
    int64_t budget = 2 * int64_t(m);
    int32_t v = m - 1;
    bool ok = true;
    while (m > 2) {
        if (budget <= 0) {
            ok = false;
            break;
        }
        budget--;
        // After a clip, slot v holds the vertex that followed the removed one, or equals m and
        // wraps to 0. The first round with n = 4 tests slots 3, 0, 1.
        int32_t u = v < m ? v : 0;
        v = u + 1 < m ? u + 1 : 0;
        int32_t w = v + 1 < m ? v + 1 : 0;
        if (!polygonIsEar(points, idx, m, u, v, w)) continue;
        *out++ = idx[u];
        *out++ = idx[v];
        *out++ = idx[w];
        for (int32_t i = v; i + 1 < m; i++) idx[i] = idx[i + 1];
        m--;
        budget = 2 * int64_t(m);
    }
    memHeapFree(idx);
    return ok;
}

int indexCompareByFloatKey(const void* a, const void* b) {
    float ka = mathsState.sortKeys[*static_cast<const int32_t*>(a)];
    float kb = mathsState.sortKeys[*static_cast<const int32_t*>(b)];
    // A total order, NaN last: sorts stay well defined on any keys.
    bool nanA = std::isnan(ka), nanB = std::isnan(kb);
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void indexSortByFloatKey(const float* keys, int32_t* idx, int32_t n) {
    // The comparison receives only two indices, so the keys reach it through mathsState. The
    // pointer stays set on return.
    mathsState.sortKeys = keys;
    for (int32_t i = 0; i < n; i++) idx[i] = i;
    if (n > 1)
        std::stable_sort(idx, idx + n, [](int32_t a, int32_t b) { return indexCompareByFloatKey(&a, &b) < 0; });
}

// The order matters: rotating by quatMul(a, b) turns by b first, then by a.
Quaternion quatMul(const Quaternion& a, const Quaternion& b) {
    return Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                      a.w * b.z + a.x * b.y + a.z * b.w - a.y * b.x,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quaternion quatConjugate(const Quaternion& q) { return Quaternion{-q.x, -q.y, -q.z, q.w}; }

Quaternion quatFromAxisAngle(const Vector4& v) {
    float half = v.w / 2.0f;
    float s = std::sin(half);
    return Quaternion{v.x * s, v.y * s, v.z * s, std::cos(half)};
}

Vector4 quatToAxisAngle(const Quaternion& q) {
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // No rotation axis (the identity): a zero axis and angle rather than NaNs.
    if (length == 0.0f) return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // Rounding can push w just past 1, where acos would give NaN.
    float w = std::clamp(q.w, -1.0f, 1.0f);
    return Vector4{q.x / length, q.y / length, q.z / length, 2.0f * std::acos(w)};
}

// The conjugate is the inverse only for a unit q; any other length scales the result by its
// square.
Vector4 quatRotateVector(const Vector4& v, const Quaternion& q) {
    Quaternion t = quatMul(v, quatConjugate(q));
    return quatMul(q, t);
}

int32_t intSign(int32_t a) { return a > 0 ? 1 : a < 0 ? -1 : 0; }

float floatSign(float x) {
    if (x == 0.0f) return x;
    return x < 0.0f ? -1.0f : 1.0f;
}

Vector4 vectorSign(Vector4 v) { return {floatSign(v.x), floatSign(v.y), floatSign(v.z), floatSign(v.w)}; }

int32_t angleWrapInt(int32_t a) {
    if (a < -180) return intSub(179, intMod(intSub(-181, a), 360));
    // The offsets keep the remainder's operand at 0 or above: 181 gives 0 - 179 = -179, and 540
    // gives 359 - 179 = 180.
    if (a > 180) return intSub(intMod(intSub(a, 181), 360), 179);
    return a;
}

// Up to 2^26 every step of 360 is exact in float, so the number of steps
// gives the stepping's result in closed form. Beyond, the steps round, and
// the reduction is an exact remainder instead.
float angleWrapFloat(float x) {
    double d = x;
    if (std::isnan(d)) return x;
    if (std::isinf(d)) return NAN;
    if (std::fabs(d) <= 67108864.0) {
        if (d < -180.0) return float(d + 360.0 * std::ceil((-180.0 - d) / 360.0));
        if (d > 180.0) return float(d - 360.0 * std::ceil((d - 180.0) / 360.0));
        return x;
    }
    double r = std::fmod(d, 360.0);
    // fmod keeps the sign of d and stays within 360 of zero, so one step is enough.
    if (r < -180.0) r += 360.0;
    if (r > 180.0) r -= 360.0;
    return float(r);
}

Vector4 angleWrapVector(Vector4 v) {
    return {angleWrapFloat(v.x), angleWrapFloat(v.y), angleWrapFloat(v.z), angleWrapFloat(v.w)};
}

float radiansFromDegrees(float degrees) { return float((anglePi * degrees) * double(angleOneOver180)); }

float degreesFromRadians(float radians) { return float((double(radians) * 180.0f) / anglePi); }
