/*
 * Builds and multiplies 4x4 matrices in column order and runs batches of points through them. Each
 * kernel copies the matrix into locals once, then steps source and destination by their own
 * strides. The kernels with rb in their names leave out the translation; those with wb divide x
 * and y by the computed w. The remaining ones add the translation without dividing, and where they
 * write no w, matrixIsAffine tells whether the projective row they drop was zero.
 */
#include "core/matrix.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/memory.h"

Matrix4* matrixCreate() {
    auto* m = static_cast<Matrix4*>(memAllocDefault(sizeof(Matrix4)));
    memSetKind(m, matrixKind);
    // The identity rather than heap garbage for the elements scripts have not set.
    matrixSetIdentity(m);
    return m;
}

void matrixSetIdentity(Matrix4* m) {
    // Every fifth element, 0, 5, 10 and 15, lies on the diagonal.
    for (int i = 0; i < 16; i++) m->m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

void matrixSetZero(Matrix4* m) {
    for (float& e : m->m) e = 0.0f;
}

// Turns the axis and half the angle into a unit quaternion, then writes its 3x3 rotation. The axis
// may have any length except zero, which would fill the rotation with NaNs.
void matrixSetRotation(Matrix4* m, const float* axis, float degrees) {
    const float halfDegree = std::bit_cast<float>(0x3C0EFA33u);  // pi / 360
    float h = degrees * halfDegree;
    float x = axis[0], y = axis[1], z = axis[2], w = axis[3];
    float s = std::sin(h) / std::sqrt(x * x + y * y + z * z + w * w);
    float qx = x * s, qy = y * s, qz = z * s, qw = std::cos(h);
    // A nonzero axis[3] counts in the divisor above but not in the quaternion, which then falls
    // short of unit length. Without this second scaling the result would not be a pure rotation.
    float n = 1.0f / std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    float X = qx * n, Y = qy * n, Z = qz * n, W = qw * n;
    float* e = m->m;
    // For axis (0, 0, 1, 0) and 90 degrees, Z and W are both about 0.707, so e[0] = 0, e[1] = 1
    // and e[4] = -1: the x axis turns onto the y axis.
    e[0] = 1.0f - 2.0f * (Z * Z + Y * Y);
    e[1] = 2.0f * (W * Z + X * Y);
    e[2] = 2.0f * (X * Z - W * Y);
    e[4] = 2.0f * (X * Y - W * Z);
    e[5] = 1.0f - 2.0f * (Z * Z + X * X);
    e[6] = 2.0f * (W * X + Y * Z);
    e[8] = 2.0f * (W * Y + X * Z);
    e[9] = 2.0f * (Y * Z - W * X);
    e[10] = 1.0f - 2.0f * (Y * Y + X * X);
}

void matrixMultiply(Matrix4* result, const Matrix4* a, const Matrix4* b) {
    const float* A = a->m;
    // Collected apart from result, which may be a or b: writing in place would overwrite elements
    // that later columns still read.
    float t[16];
    for (int j = 0; j < 4; j++) {
        float b0 = b->m[4 * j], b1 = b->m[4 * j + 1], b2 = b->m[4 * j + 2], b3 = b->m[4 * j + 3];
        // Column j of the result is a applied to column j of b, so the product applies b to a
        // point first. Column 2 is added last; float sums depend on their order, so regrouping can
        // change the last bits.
        for (int r = 0; r < 4; r++) t[4 * j + r] = ((A[r] * b0 + A[4 + r] * b1) + A[12 + r] * b3) + A[8 + r] * b2;
    }
    memcpy(result->m, t, sizeof t);
}

// m[15] takes no part in the test. A -0.0 passes and a NaN fails.
bool matrixIsAffine(const Matrix4* m) { return m->m[3] == 0.0f && m->m[7] == 0.0f && m->m[11] == 0.0f; }

// The kernels below read the whole source point before writing, so a
// destination equal to the source works when both have the same stride.
#define MATRIX_LOAD                                                          \
    const float *e = m->m;                                                   \
    const float m0 = e[0], m1 = e[1], m2 = e[2], m3 = e[3], m4 = e[4];       \
    const float m5 = e[5], m6 = e[6], m7 = e[7], m8 = e[8], m9 = e[9];       \
    const float m10 = e[10], m11 = e[11], m12 = e[12], m13 = e[13];          \
    const float m14 = e[14], m15 = e[15];                                    \
    (void)m0, (void)m1, (void)m2, (void)m3, (void)m4, (void)m5, (void)m6;    \
    (void)m7, (void)m8, (void)m9, (void)m10, (void)m11, (void)m12, (void)m13; \
    (void)m14, (void)m15

void matrixXform2rb2(const Matrix4* m, const float* src, float* dst, int32_t count) {
    // With the elements in locals, writes through dst cannot change the matrix in the middle of a
    // batch.
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 2, dst += 2) {
        float x = src[0], y = src[1];
        // Without m12 and m13 this suits directions and offsets: a pure translation leaves them
        // unchanged.
        dst[0] = m4 * y + m0 * x;
        dst[1] = m1 * x + m5 * y;
    }
}

void matrixXform2b2(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 2, dst += 2) {
        float x = src[0], y = src[1];
        dst[0] = m4 * y + m0 * x + m12;
        dst[1] = m1 * x + m5 * y + m13;
    }
}

void matrixXform3b2(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    // The destination moves faster than the source, so the two must not be the same array: dst[2]
    // of the first point would land on the x of the second.
    for (int32_t i = 0; i < count; i++, src += 2, dst += 3) {
        float x = src[0], y = src[1];
        dst[0] = m4 * y + m0 * x + m12;
        dst[1] = m1 * x + m5 * y + m13;
        // The source z counts as 0, so m8 to m10 have no effect.
        dst[2] = m2 * x + m6 * y + m14;
    }
}

void matrixXform4b2(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 2, dst += 4) {
        float x = src[0], y = src[1];
        dst[0] = m4 * y + m0 * x + m12;
        dst[1] = m1 * x + m5 * y + m13;
        dst[2] = m2 * x + m6 * y + m14;
        // w is stored and nothing is divided by it; whoever reads the points has to do that.
        dst[3] = m3 * x + m7 * y + m15;
    }
}

void matrixXform4wb2(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 2, dst += 4) {
        float x = src[0], y = src[1];
        float w = m3 * x + m7 * y + m15;
        // Needs a nonzero w. Only x and y are divided: with sums of 6 for x and z and a w of 2, x
        // becomes 3 while z stays 6.
        float inv = 1.0f / w;
        dst[0] = inv * (m4 * y + m0 * x + m12);
        dst[1] = inv * (m1 * x + m5 * y + m13);
        dst[2] = m2 * x + m6 * y + m14;
        dst[3] = w;
    }
}

void matrixXform3rb3(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 3, dst += 3) {
        float x = src[0], y = src[1], z = src[2];
        dst[0] = m8 * z + m4 * y + m0 * x;
        dst[1] = m1 * x + m5 * y + m9 * z;
        dst[2] = m6 * y + m10 * z + m2 * x;
    }
}

void matrixXform3b3(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 3, dst += 3) {
        float x = src[0], y = src[1], z = src[2];
        // No w is computed, so the result is complete only when the bottom row is 0, 0, 0, 1.
        dst[0] = m8 * z + m4 * y + m0 * x + m12;
        dst[1] = m1 * x + m5 * y + m9 * z + m13;
        dst[2] = m6 * y + m10 * z + m2 * x + m14;
    }
}

// Shared by the 3- and 4-float sources; the source w is never read.
static void matrixXform4bN(const Matrix4* m, const float* src, float* dst, int32_t count, int32_t stride) {
    MATRIX_LOAD;
    // The stride counts floats, not bytes. With 4 the source keeps pace with the destination and
    // may be the same array; with 3 it may not.
    for (int32_t i = 0; i < count; i++, src += stride, dst += 4) {
        float x = src[0], y = src[1], z = src[2];
        dst[0] = m4 * y + m0 * x + m8 * z + m12;
        dst[1] = m1 * x + m5 * y + m9 * z + m13;
        dst[2] = m2 * x + m6 * y + m10 * z + m14;
        dst[3] = m3 * x + m7 * y + m11 * z + m15;
    }
}

static void matrixXform4wbN(const Matrix4* m, const float* src, float* dst, int32_t count, int32_t stride) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += stride, dst += 4) {
        float x = src[0], y = src[1], z = src[2];
        float w = m3 * x + m7 * y + m11 * z + m15;
        float inv = 1.0f / w;
        dst[0] = inv * (m4 * y + m0 * x + m8 * z + m12);
        dst[1] = inv * (m1 * x + m5 * y + m9 * z + m13);
        // As in matrixXform4wb2, z stays undivided and dst[3] holds w itself, not its inverse.
        dst[2] = m2 * x + m6 * y + m10 * z + m14;
        dst[3] = w;
    }
}

void matrixXform4b3(const Matrix4* m, const float* src, float* dst, int32_t count) { matrixXform4bN(m, src, dst, count, 3); }
void matrixXform4wb3(const Matrix4* m, const float* src, float* dst, int32_t count) { matrixXform4wbN(m, src, dst, count, 3); }
void matrixXform4b4(const Matrix4* m, const float* src, float* dst, int32_t count) { matrixXform4bN(m, src, dst, count, 4); }
void matrixXform4wb4(const Matrix4* m, const float* src, float* dst, int32_t count) { matrixXform4wbN(m, src, dst, count, 4); }

void matrixXform4rb4(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 4, dst += 4) {
        float x = src[0], y = src[1], z = src[2];
        dst[0] = m8 * z + m4 * y + m0 * x;
        dst[1] = m1 * x + m5 * y + m9 * z;
        dst[2] = m6 * y + m10 * z + m2 * x;
        // An affine matrix gives 0 here, so a later matrixXformb4 adds no translation to the point
        // either.
        dst[3] = m3 * x + m7 * y + m11 * z;
    }
}

// The one kernel that reads the source w, which scales the translation column. With m12 = 10 in an
// otherwise identity matrix, x = 1 becomes 11 for w = 1, and stays 1 for w = 0.
void matrixXformb4(const Matrix4* m, const float* src, float* dst, int32_t count) {
    MATRIX_LOAD;
    for (int32_t i = 0; i < count; i++, src += 4, dst += 4) {
        float x = src[0], y = src[1], z = src[2], w = src[3];
        dst[0] = m4 * y + m8 * z + m0 * x + m12 * w;
        dst[1] = m5 * y + m9 * z + m13 * w + m1 * x;
        dst[2] = m2 * x + m10 * z + m6 * y + m14 * w;
        dst[3] = m7 * y + m3 * x + m11 * z + m15 * w;
    }
}
