/*
 * Checks point transforms, multiplication, rotation and creation of 4 by 4 matrices against
 * hand-worked results. Elements are stored by column, so m[12] to m[14] hold the translation and
 * m[3], m[7], m[11] and m[15] produce w. Tests start from counting() or identity(), change a few
 * elements and run points through kernels that share one signature: matrix, source, destination,
 * count.
 */
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory.h"

namespace {

using Kernel = void (*)(const Matrix4*, const float*, float*, int32_t);

Matrix4 counting() {
    Matrix4 m;
    for (int i = 0; i < 16; i++) m.m[i] = float(i + 1);
    return m;
}

Matrix4 identity() {
    Matrix4 m;
    matrixSetIdentity(&m);
    return m;
}

// m[i] = i + 1 and the point (1, 2, 3, 4): every sum is exact.
TEST(Matrix, KernelTable) {
    // The 4wb2 row gets w = 1 * 4 + 2 * 8 + 16 = 36, scales x and y by its reciprocal, and leaves
    // z and w undivided. The expected values use the same rounded reciprocal because they are
    // compared exactly.
    const float i36 = 1.0f / 36.0f, i72 = 1.0f / 72.0f;
    struct Case {
        const char* name;
        Kernel kernel;
        int32_t in, out;
        std::vector<float> want;
    } cases[] = {
        {"2rb2", matrixXform2rb2, 2, 2, {11, 14}},
        {"2b2", matrixXform2b2, 2, 2, {24, 28}},
        {"3b2", matrixXform3b2, 2, 3, {24, 28, 32}},
        {"4b2", matrixXform4b2, 2, 4, {24, 28, 32, 36}},
        {"4wb2", matrixXform4wb2, 2, 4, {i36 * 24, i36 * 28, 32, 36}},
        {"3rb3", matrixXform3rb3, 3, 3, {38, 44, 50}},
        {"3b3", matrixXform3b3, 3, 3, {51, 58, 65}},
        {"4b3", matrixXform4b3, 3, 4, {51, 58, 65, 72}},
        {"4wb3", matrixXform4wb3, 3, 4, {i72 * 51, i72 * 58, 65, 72}},
        {"4rb4", matrixXform4rb4, 4, 4, {38, 44, 50, 56}},
        {"4b4", matrixXform4b4, 4, 4, {51, 58, 65, 72}},
        {"4wb4", matrixXform4wb4, 4, 4, {i72 * 51, i72 * 58, 65, 72}},
        {"b4", matrixXformb4, 4, 4, {90, 100, 110, 120}},
    };
    const Matrix4 m = counting();
    const float point[] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        // There is room for three results but just two points are run, so the last slot keeps its
        // -7 and reveals a write past the count.
        std::vector<float> src, dst(size_t(3 * c.out), -7.0f);
        for (int p = 0; p < 2; p++) src.insert(src.end(), point, point + c.in);
        c.kernel(&m, src.data(), dst.data(), 2);
        std::vector<float> want = c.want;
        want.insert(want.end(), c.want.begin(), c.want.end());
        want.insert(want.end(), size_t(c.out), -7.0f);  // nothing past the count
        EXPECT_EQ(dst, want) << c.name;
        c.kernel(&m, src.data(), dst.data(), 0);
        c.kernel(&m, src.data(), dst.data(), -1);
        EXPECT_EQ(dst, want) << c.name;
    }
}

TEST(Matrix, TranslationAndProjectionCases) {
    Matrix4 t = identity();
    t.m[12] = 5;
    t.m[13] = -1;
    float out[4];
    const float xy[] = {1, 2};
    matrixXform2b2(&t, xy, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{6, 1}));

    Matrix4 p = identity();
    p.m[11] = 1;
    const float xyz[] = {1, 2, 3};
    // w = 3 * 1 + 1 = 4, so x and y become 1/4 and 2/4 while z stays 3.
    matrixXform4wb3(&p, xyz, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, 0.5f, 3, 4}));
    EXPECT_FALSE(matrixIsAffine(&p));

    Matrix4 z = identity();
    z.m[14] = 10;
    const float xyzw[] = {1, 1, 1, 7};
    // The input w of 7 is ignored and taken as 1, so z becomes 1 + 10 = 11.
    matrixXform4b4(&z, xyzw, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 1, 11, 1}));
    EXPECT_TRUE(matrixIsAffine(&z));
    z.m[7] = std::nanf("");
    EXPECT_FALSE(matrixIsAffine(&z));
}

TEST(Matrix, MultiplyComposesAndMayWriteIntoAnOperand) {
    Matrix4 translate = identity();
    translate.m[12] = 3;
    Matrix4 scale = identity();
    scale.m[0] = scale.m[5] = scale.m[10] = 2;
    Matrix4 r;
    matrixMultiply(&r, &translate, &scale);  // scale first, then translate
    float out[4];
    const float p[] = {1, 1, 1, 1};
    matrixXformb4(&r, p, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{5, 2, 2, 1}));

    Matrix4 m = counting();
    Matrix4 square;
    matrixMultiply(&square, &m, &m);
    // The result and both operands are one matrix here, so an element must not be overwritten
    // while it is still to be read.
    matrixMultiply(&m, &m, &m);
    EXPECT_EQ(std::vector<float>(m.m, m.m + 16), std::vector<float>(square.m, square.m + 16));
    // element (row 0, column 0) of the square: sum over k of a[4k] * a[k]
    EXPECT_EQ(square.m[0], 1 * 1 + 5 * 2 + 9 * 3 + 13 * 4);
}

TEST(Matrix, RotationAboutZ) {
    Matrix4 m = counting();
    const float axis[] = {0, 0, 1, 0};
    matrixSetRotation(&m, axis, 90);
    EXPECT_NEAR(m.m[0], 0, 1e-6);
    EXPECT_NEAR(m.m[1], 1, 1e-6);
    EXPECT_NEAR(m.m[4], -1, 1e-6);
    EXPECT_NEAR(m.m[5], 0, 1e-6);
    EXPECT_EQ(m.m[10], 1);
    // The rotation leaves these elements at their counting values, so a caller who needs a pure
    // rotation must start from the identity.
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], float(i + 1)) << i;
}

TEST(Matrix, FourthAxisComponentShortensTheTurn) {
    Matrix4 m = identity();
    const float axis[] = {0, 0, 1, 1};
    matrixSetRotation(&m, axis, 90);
    // m[0] is the cosine of the turn: 70.53 degrees means about 1/3, where the axis {0, 0, 1, 0}
    // gives 0. A zero axis yields NaN, so callers must pass a nonzero one.
    double degrees = std::acos(double(m.m[0])) * 180 / 3.141592653589793;
    EXPECT_NEAR(degrees, 70.53, 0.01);
    const float zero[] = {0, 0, 0, 0};
    matrixSetRotation(&m, zero, 90);
    EXPECT_TRUE(std::isnan(m.m[0]));
}

// matrixCreate hands over a block of the engine's memory, which the caller must give back with
// memFree.
TEST(Matrix, NewMatrixIsTheIdentityOfKindThree) {
    Matrix4* m = matrixCreate();
    EXPECT_EQ(memKind(m), matrixKind);
    Matrix4 want = identity();
    EXPECT_EQ(std::vector<float>(m->m, m->m + 16), std::vector<float>(want.m, want.m + 16));
    matrixSetZero(m);
    for (float e : m->m) EXPECT_EQ(e, 0.0f);
    memFree(m);
}

}  // namespace
