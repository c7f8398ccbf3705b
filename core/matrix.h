#pragma once
// 4x4 float matrices in column order: element (row r, column c) is m[4c + r];
// m[12..14] is the translation, m[3], m[7], m[11] the projective row. The batch
// kernels take (matrix, source points, destination points, count), read 2, 3
// or 4 floats per point and write 2, 3 or 4; a count of 0 or less does nothing.
// Sums are single precision, in the order the kernels write them.
#include <cstdint>

struct Matrix4 {
    float m[16];
};

// The engine-object kind word of a matrix block.
constexpr int32_t matrixKind = 3;

// A matrix object: a managed block of kind 3, set to the identity.
Matrix4* matrixCreate();
void matrixSetIdentity(Matrix4* m);
void matrixSetZero(Matrix4* m);
// Rotation part from an axis (4 floats, all four in the length) and degrees;
// the projective row and the translation keep their values.
void matrixSetRotation(Matrix4* m, const float* axis, float degrees);
// result = a x b; result may be a or b.
void matrixMultiply(Matrix4* result, const Matrix4* a, const Matrix4* b);
// True when m[3], m[7] and m[11] are 0: the affine kernels then apply.
bool matrixIsAffine(const Matrix4* m);

void matrixXform2rb2(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform2b2(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform3b2(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4b2(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4wb2(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform3rb3(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform3b3(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4b3(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4wb3(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4rb4(const Matrix4* m, const float* src, float* dst, int32_t count);
// Source w not read: each point is taken as (x, y, z, 1).
void matrixXform4b4(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXform4wb4(const Matrix4* m, const float* src, float* dst, int32_t count);
void matrixXformb4(const Matrix4* m, const float* src, float* dst, int32_t count);
