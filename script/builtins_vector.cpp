#include "script/builtins_vector.h"

#include <algorithm>

#include "core/maths.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/script_limits.h"

static void resultVector(CallRecord* record, const Vector4& v) { callResultVector(record, v.x, v.y, v.z, v.w); }

void builtinVector(CallRecord* record) {
    callResultVector(record, callArgFloat(0, record), callArgFloat(1, record), callArgFloat(2, record),
                     callArgFloat(3, record));
}

// ---- packing ----

// Positions are 64-bit, so no count, first float or stride can wrap.
static float floatAt(const FloatSpan& s, int64_t p) { return p >= 0 && p < s.count ? s.data[p] : 0.0f; }

// A script count for a new array: negative or past the limit gives 0.
static int32_t packCount(int64_t n) { return n > 0 && scriptCountFits(n) ? int32_t(n) : 0; }

// Each vector takes k floats from f + i t on; its other components are 0.0.
static void unpackVectors(CallRecord* record, int64_t first, bool seg) {
    FloatSpan s = callArgFloatPtr(0, record);
    int32_t n = packCount(callArgInteger(1, record));
    int32_t k = callArgInteger(2, record);
    k = k == 0 ? 1 : (k >= 1 && k <= 3 ? k : 4);
    int64_t stride = seg && builtinArgCount(record) > 4 ? callArgInteger(4, record) : 0;
    if (stride == 0) stride = k;
    Vector4* out = builtinResultTyped<Vector4>(record, typeVectors, n);
    for (int32_t i = 0; i < n; i++) {
        int64_t p = first + i * stride;
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t j = 0; j < k; j++) c[j] = floatAt(s, p + j);
        out[i] = Vector4{c[0], c[1], c[2], c[3]};
    }
}

void builtinVectorsUnpack(CallRecord* record) { unpackVectors(record, 0, false); }

void builtinVectorsUnpackSeg(CallRecord* record) {
    int64_t first = builtinArgCount(record) > 3 ? int64_t(callArgInteger(3, record)) - 1 : 0;
    unpackVectors(record, first, true);
}

// Element i takes min(a, b) floats from f + i t on and pads to a with 0.0.
static void packFloats(CallRecord* record, int64_t first, int32_t strideArg) {
    FloatSpan s = callArgFloatPtr(0, record);
    int64_t n = callArgInteger(1, record);
    int64_t a = callArgInteger(2, record);
    int64_t b = callArgInteger(3, record);
    if (b == 0) b = 1;
    int64_t stride = strideArg >= 0 && strideArg < builtinArgCount(record) ? callArgInteger(strideArg, record) : 0;
    if (stride == 0) stride = b;
    int32_t total = n > 0 && a > 0 ? packCount(n * a) : 0;
    float* out = builtinResultTyped<float>(record, typeFloats, total);
    if (total == 0) return;
    int64_t m = std::max<int64_t>(0, std::min(a, b));
    for (int64_t i = 0; i < n; i++) {
        float* element = out + i * a;
        int64_t p = first + i * stride;
        for (int64_t j = 0; j < a; j++) element[j] = j < m ? floatAt(s, p + j) : 0.0f;
    }
}

void builtinVectorsPack(CallRecord* record) { packFloats(record, 0, -1); }

void builtinVectorsPackSeg(CallRecord* record) {
    int64_t first = builtinArgCount(record) > 4 ? int64_t(callArgInteger(4, record)) - 1 : 0;
    packFloats(record, first, 5);
}

// ---- quaternions ----

void builtinQuatFromAxis(CallRecord* record) { resultVector(record, quatFromAxisAngle(callArgVector(0, record))); }
void builtinQuatToAxis(CallRecord* record) { resultVector(record, quatToAxisAngle(callArgVector(0, record))); }
void builtinQuatConjugate(CallRecord* record) { resultVector(record, quatConjugate(callArgVector(0, record))); }

void builtinQuatMul(CallRecord* record) {
    Vector4 a = callArgVector(0, record);
    resultVector(record, quatMul(a, callArgVector(1, record)));
}

void builtinQuatXform(CallRecord* record) {
    Vector4 q = callArgVector(0, record);
    resultVector(record, quatRotateVector(callArgVector(1, record), q));
}

// ---- geometry ----

// Inside or on the border of a counter-clockwise triangle (y up).
void builtinPointInTriangle(CallRecord* record) {
    Vector4 a = callArgVector(0, record), b = callArgVector(1, record);
    Vector4 c = callArgVector(2, record), p = callArgVector(3, record);
    float t1 = (p.y - b.y) * (c.x - b.x) - (c.y - b.y) * (p.x - b.x);
    float t2 = (p.y - c.y) * (a.x - c.x) - (a.y - c.y) * (p.x - c.x);
    float t3 = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
    callResultBool(record, t1 >= 0.0f && t2 >= 0.0f && t3 >= 0.0f);
}

// Clips the segment against [lo, hi] on axis u (v is the other axis),
// moving end points along the segment; false when it lies wholly outside.
// Comparisons are strict, so end points on an edge stay.
static bool clipAxis(float lo, float hi, float* a, float* b, int u, int v) {
    if (a[u] > b[u]) {
        float k = (a[v] - b[v]) / (a[u] - b[u]);
        if (lo > b[u]) {
            if (lo > a[u]) return false;
            b[v] = (lo - b[u]) * k + b[v];
            b[u] = lo;
        }
        if (hi < a[u]) {
            if (hi < b[u]) return false;
            a[v] = a[v] - (a[u] - hi) * k;
            a[u] = hi;
        }
        return true;
    }
    if (a[u] < b[u]) {
        float k = (a[v] - b[v]) / (a[u] - b[u]);
        if (lo > a[u]) {
            if (lo > b[u]) return false;
            a[v] = (lo - a[u]) * k + a[v];
            a[u] = lo;
        }
        if (hi < b[u]) {
            if (hi < a[u]) return false;
            b[v] = b[v] - (b[u] - hi) * k;
            b[u] = hi;
        }
        return true;
    }
    return !(lo > b[u] || hi < b[u]);
}

void builtinLineClipBox(CallRecord* record) {
    FloatSpan b = callArgFloatPtr(1, record);
    FloatSpan a = callArgFloatPtr(2, record);
    if (b.count < 2 || a.count < 2) {
        callResultInteger(record, 0);
        return;
    }
    Vector4 box = callArgVector(0, record);
    bool inside = clipAxis(box.x, box.z, a.data, b.data, 0, 1) && clipAxis(box.y, box.w, a.data, b.data, 1, 0);
    callResultBool(record, inside);
}

// The open boxes overlap; boxes that only touch do not.
void builtinBoxTestBox(CallRecord* record) {
    Vector4 b = callArgVector(0, record);
    Vector4 a = callArgVector(1, record);
    callResultBool(record, a.z > b.x && a.w > b.y && a.x < b.z && b.w > a.y);
}

void builtinShapeArea(CallRecord* record) {
    SharedArray<float>* points = callArgFloatsCell(0, record);
    int32_t n = points ? builtinArrayCount(points) / 2 : 0;
    callResultFloat(record, n < 3 ? 0.0f : polygonArea(points->data, n));
}

// The output's count becomes 3n - 6 and receives 1-based index triples; the
// result is the number of triangles, or 0.
void builtinShapeTriangulate(CallRecord* record) {
    SharedArray<int32_t>* out = callArgIntegersCell(0, record);
    SharedArray<float>* points = callArgFloatsCell(1, record);
    int32_t n = points ? builtinArrayCount(points) / 2 : 0;
    int64_t need = 3 * int64_t(n) - 6;
    if (!out || n <= 2 || !scriptCountFits(need)) {
        callResultInteger(record, 0);
        return;
    }
    int32_t had = builtinArrayCount(out);
    if (had < need) {
        int32_t bytes = memByteSize(need, int32_t(sizeof(int32_t)));
        out->data = static_cast<int32_t*>(out->data ? memResizeShared(out->data, bytes) : memAllocDefault(bytes));
        // New slots a failed triangulation leaves unwritten must not show old heap bytes.
        memset(out->data + had, 0, size_t(need - had) * sizeof(int32_t));
    }
    out->count = int32_t(need);
    if (!polygonTriangulate(n, points->data, out->data)) {
        callResultInteger(record, 0);
        return;
    }
    for (int64_t i = 0; i < need; i++) out->data[i] += 1;
    callResultInteger(record, n - 2);
}
