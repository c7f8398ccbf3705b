/*
 * Gives scripts 4x4 float matrices, with methods to set, combine and read them and to transform
 * points singly or in bulk. Points are row vectors: the entries lie row by row in m[0] to m[15],
 * and the translation sits in m[12] to m[14]. Single-vector methods compute the result here, while
 * the array methods share one template that looks up a kernel and its storage rules in
 * arrayMethods by index. The menu handlers and the prop class are small extras beside this. The
 * constants at the end export the name tables.
 */
#include "objects/matrix_class.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"
#include "core/memory.h"
#include "core/shared_array.h"
#include "objects/engine_classes.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/value.h"

namespace {

// Pi / 180: an angle argument of 180 becomes about 3.14159 radians.
constexpr float kDegreesToRadians = 0.017453289f;

// The cast is unchecked, so these handlers must only be reached with a matrix object; matrixArg
// does check the kind of its argument.
Matrix4* self(void* object) { return static_cast<Matrix4*>(object); }

// A matrix argument; null for a missing argument or another kind of object.
const Matrix4* matrixArg(int32_t i, const CallRecord* record) {
    return static_cast<const Matrix4*>(callArgInstanceOfKind(i, record, kindMatrix));
}

float angleArg(int32_t i, const CallRecord* record) { return callArgFloat(i, record) * kDegreesToRadians; }

// Float storage the array methods read or write, by the argument's type.
enum StorageTypes : uint32_t {
    // Distinct bits, so that a method can allow several storage types in one mask.
    storeVector = 1,
    storeFloats = 2,
    storeVectors = 4,
    storeAny = storeVector | storeFloats | storeVectors,
};

// The argument's floats when its type is among the allowed ones. Writable
// storage is made the variable's own first, so no other holder of a shared
// block sees the write.
FloatSpan floatStorage(int32_t i, const CallRecord* record, uint32_t allowed, bool writable) {
    Value v = callArg(i, record);
    // A vector counts as four floats starting at x, which relies on x, y, z and w lying next to
    // each other.
    if (v.type == typeVector && (allowed & storeVector)) return FloatSpan{&valueVectorCell(v)->x, 4};
    if (v.type == typeFloats && (allowed & storeFloats)) {
        SharedArray<float>* a = valueTypedCell<float>(v);
        // Must come before the data pointer is taken below, because making the array unique can
        // give it a different block.
        if (writable) arrayMakeUnique(*a);
        return FloatSpan{a->data, a->data && a->count > 0 ? a->count : 0};
    }
    if (v.type == typeVectors && (allowed & storeVectors)) {
        SharedArray<Vector4>* a = valueTypedCell<Vector4>(v);
        if (writable) arrayMakeUnique(*a);
        int32_t n = a->data && a->count > 0 ? a->count : 0;
        // The product is formed in 64 bits and capped: 600000000 vectors would be 2400000000
        // floats, more than an int32_t can hold.
        return FloatSpan{a->data ? &a->data->x : nullptr, int32_t(std::min<int64_t>(int64_t(n) * 4, INT32_MAX))};
    }
    // A type outside the mask ends up here too, and callers treat the empty span as a reason to do
    // nothing.
    return FloatSpan{nullptr, 0};
}

void resultVector(CallRecord* record, const float* v) { callResultVector(record, v[0], v[1], v[2], v[3]); }

// ---- setting methods ----

void mSetIdentity(void* o, CallRecord*) { matrixSetIdentity(self(o)); }
void mSetZero(void* o, CallRecord*) { matrixSetZero(self(o)); }

void mSetRotationX(void* o, CallRecord* r) {
    float a = angleArg(0, r);
    float* m = self(o)->m;
    matrixSetIdentity(self(o));
    // Row 1 becomes (0, cos, sin) and row 2 (0, -sin, cos), so at 90 degrees the point (0, 1, 0)
    // goes to (0, 0, 1). The identity set just before supplies the remaining entries.
    m[5] = cosf(a), m[6] = sinf(a), m[9] = -sinf(a), m[10] = cosf(a);
}

void mSetRotationY(void* o, CallRecord* r) {
    float a = angleArg(0, r);
    float* m = self(o)->m;
    matrixSetIdentity(self(o));
    // At 90 degrees (1, 0, 0) goes to (0, 0, 1), and (0, 0, 1) goes to (-1, 0, 0).
    m[0] = cosf(a), m[2] = sinf(a), m[8] = -sinf(a), m[10] = cosf(a);
}

void mSetRotationZ(void* o, CallRecord* r) {
    float a = angleArg(0, r);
    float* m = self(o)->m;
    matrixSetIdentity(self(o));
    // At 90 degrees (1, 0, 0) goes to (0, 1, 0).
    m[0] = cosf(a), m[1] = sinf(a), m[4] = -sinf(a), m[5] = cosf(a);
}

void mSetRotation(void* o, CallRecord* r) {
    Vector4 axis = callArgVector(0, r);
    // The angle is passed on as the script gave it, without the degree conversion that angleArg
    // applies in the axis methods.
    matrixSetRotation(self(o), &axis.x, callArgFloat(1, r));
}

void mSetScale(void* o, CallRecord* r) {
    float* m = self(o)->m;
    matrixSetZero(self(o));
    // The matrix was just zeroed, so m[15] has to be set again for the translation row to keep a w
    // of 1.
    m[0] = callArgFloat(0, r), m[5] = callArgFloat(1, r), m[10] = callArgFloat(2, r), m[15] = 1;
}

void mSetPerspective(void* o, CallRecord* r) {
    float a = callArgFloat(0, r), b = callArgFloat(1, r);
    float* m = self(o)->m;
    matrixSetZero(self(o));
    m[0] = callArgFloat(2, r), m[5] = callArgFloat(3, r);
    // Together with m[14] this maps z = a to 0 and z = b to 1 once divided by w, which m[11] makes
    // equal to z. With a = 1 and b = 5, m[10] is 1.25 and m[14] is -1.25: z = 5 gives 6.25 - 1.25
    // = 5, and 5 / 5 = 1. The two distances must differ.
    m[10] = b / (b - a);
    m[11] = 1;
    m[14] = -(a * b / (b - a));
}

void mSet2D(void* o, CallRecord* r) {
    float x = callArgFloat(0, r), y = callArgFloat(1, r), scale = callArgFloat(2, r), a = angleArg(3, r);
    float* m = self(o)->m;
    matrixSetZero(self(o));
    // Scales and rotates about the origin, then moves by (x, y). With x = 10, y = 20, scale 2 and
    // 90 degrees, the point (1, 0) lands on (10, 22). z passes through unscaled.
    m[0] = m[5] = scale * cosf(a);
    m[1] = scale * sinf(a);
    m[4] = -scale * sinf(a);
    m[10] = m[15] = 1;
    m[12] = x, m[13] = y;
}

void mSet3D(void* o, CallRecord* r) {
    float a = callArgFloat(0, r), b = callArgFloat(1, r), c = callArgFloat(2, r);
    float* m = self(o)->m;
    matrixSetZero(self(o));
    m[0] = sinf(a), m[1] = cosf(a), m[2] = cosf(a);
    m[4] = sinf(b), m[5] = cosf(b);
    m[8] = sinf(c), m[9] = cosf(c), m[10] = cosf(c);
}

void mCopy(void* o, CallRecord* r) {
    if (const Matrix4* n = matrixArg(0, r)) *self(o) = *n;
}

void mCompose(void* o, CallRecord* r) {
    const Matrix4* a = matrixArg(0, r);
    const Matrix4* b = matrixArg(1, r);
    // With either matrix missing, the target keeps its old contents.
    if (a && b) matrixMultiply(self(o), a, b);
}

void mSetQuaternion(void* o, CallRecord* r) {
    Vector4 q = callArgVector(0, r);
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = self(o)->m;
    // Expects a unit quaternion, since nothing normalises it here. Only the upper 3x3 entries are
    // written; the translation and the fourth column keep their values. For z = w = 0.7071 this
    // gives m[0] = 0, m[1] = 1 and m[4] = -1, the same rotation as setRotationZ(90).
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + w * z), m[2] = 2 * (x * z - w * y);
    m[4] = 2 * (x * y - w * z), m[5] = 1 - 2 * (x * x + z * z), m[6] = 2 * (y * z + w * x);
    m[8] = 2 * (x * z + w * y), m[9] = 2 * (y * z - w * x), m[10] = 1 - 2 * (x * x + y * y);
}

// Transposes the 3x3 part only, which inverts it when it is a pure rotation. This matrix's own
// translation and fourth column stay, whereas mTranspose resets them.
void mTransposeCopy(void* o, CallRecord* r) {
    const Matrix4* n = matrixArg(0, r);
    if (!n) return;
    Matrix4 t = *n;  // n may be this matrix
    float* m = self(o)->m;
    for (int c = 0; c < 3; c++)
        for (int row = 0; row < 3; row++) m[4 * c + row] = t.m[4 * row + c];
}

// The projective row and w are left as a fresh affine matrix has them
// (0, 0, 0, 1), since the translation is cleared too.
void mTranspose(void* o, CallRecord*) {
    float* m = self(o)->m;
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
    m[12] = m[13] = m[14] = 0;
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
}

void mMulR(void* o, CallRecord* r) {
    // The target is also an operand here and in mMulL, so matrixMultiply must not overwrite
    // entries it still has to read. The two methods differ only in which side this matrix stands
    // on.
    if (const Matrix4* n = matrixArg(0, r)) matrixMultiply(self(o), self(o), n);
}

void mMulL(void* o, CallRecord* r) {
    if (const Matrix4* n = matrixArg(0, r)) matrixMultiply(self(o), n, self(o));
}

void mMul(void* o, CallRecord* r) {
    float k = callArgFloat(0, r);
    // Scales all sixteen entries, m[15] included. A nonzero factor therefore cancels in the x and
    // y of xform4w, apart from rounding, but shows in the methods that do not divide.
    for (float& e : self(o)->m) e *= k;
}

void mAdd(void* o, CallRecord* r) {
    const Matrix4* n = matrixArg(0, r);
    if (!n) return;
    Matrix4 t = *n;
    for (int i = 0; i < 16; i++) self(o)->m[i] += t.m[i];
}

void mTranslate(void* o, CallRecord* r) {
    float* m = self(o)->m;
    // Adds the offset along the outer axes, whatever rotation the matrix holds; mTranslateLocal
    // turns it first.
    m[12] += callArgFloat(0, r), m[13] += callArgFloat(1, r), m[14] += callArgFloat(2, r);
}

void mTranslateLocal(void* o, CallRecord* r) {
    float x = callArgFloat(0, r), y = callArgFloat(1, r), z = callArgFloat(2, r);
    float* m = self(o)->m;
    // Sends the offset through the 3x3 part before adding it, so it follows the matrix's own axes.
    // After setRotationZ(90), an offset of (1, 0, 0) adds (0, 1, 0) to the translation.
    m[12] += m[0] * x + m[4] * y + m[8] * z;
    m[13] += m[1] * x + m[5] * y + m[9] * z;
    m[14] += m[2] * x + m[6] * y + m[10] * z;
}

// Rows and columns are 1-based; a missing number means the first, and one
// outside 1..4 does nothing.
int32_t rowArg(const CallRecord* r) { return r->args.count > 0 ? callArgInteger(0, r) : 1; }

void mSetRow(void* o, CallRecord* r) {
    int32_t i = rowArg(r);
    if (i < 1 || i > 4) return;
    Vector4 v = callArgVector(1, r);
    // Row 2 starts at m[4]; row 4 is the translation row, m[12] to m[15].
    float* m = self(o)->m + 4 * (i - 1);
    m[0] = v.x, m[1] = v.y, m[2] = v.z, m[3] = v.w;
}

void mSetCol(void* o, CallRecord* r) {
    int32_t i = rowArg(r);
    if (i < 1 || i > 4) return;
    Vector4 v = callArgVector(1, r);
    float* m = self(o)->m + (i - 1);
    // A column's entries lie four apart: column 2 is m[1], m[5], m[9] and m[13].
    m[0] = v.x, m[4] = v.y, m[8] = v.z, m[12] = v.w;
}

void readOut(CallRecord* r, const float* from, int32_t stride) {
    FloatSpan out = floatStorage(1, r, storeAny, true);
    // Nothing is written unless all four numbers fit; a longer array has only its first four
    // floats replaced.
    if (out.count < 4) return;
    // The stride is 1 for a row and 4 for a column, so column 3 is read from m[2], m[6], m[10] and
    // m[14].
    for (int k = 0; k < 4; k++) out.data[k] = from[k * stride];
}

void mGetRow(void* o, CallRecord* r) {
    int32_t i = rowArg(r);
    if (i >= 1 && i <= 4) readOut(r, self(o)->m + 4 * (i - 1), 1);
}

void mGetCol(void* o, CallRecord* r) {
    int32_t i = rowArg(r);
    if (i >= 1 && i <= 4) readOut(r, self(o)->m + (i - 1), 4);
}

// ---- single-vector methods ----

void mXform2r(void* o, CallRecord* r) {
    Vector4 v = callArgVector(0, r);
    const float* m = self(o)->m;
    // The input's z and w are ignored, and the result always has z 0 and w 1. Without m[12] and
    // m[13] this suits directions; mXform2 adds them for positions.
    callResultVector(r, m[0] * v.x + m[4] * v.y, m[1] * v.x + m[5] * v.y, 0, 1);
}

void mXform2(void* o, CallRecord* r) {
    Vector4 v = callArgVector(0, r);
    const float* m = self(o)->m;
    callResultVector(r, m[0] * v.x + m[4] * v.y + m[12], m[1] * v.x + m[5] * v.y + m[13], 0, 1);
}

// Ignores the input's w and reports w as 1 without using the fourth column, so a projective matrix
// needs one of the xform4 methods.
void xform3(const float* m, const Vector4& v, bool translate, float* out) {
    for (int i = 0; i < 3; i++) {
        out[i] = m[i] * v.x + m[4 + i] * v.y + m[8 + i] * v.z;
        if (translate) out[i] += m[12 + i];
    }
    out[3] = 1;
}

void mXform3r(void* o, CallRecord* r) {
    float out[4];
    xform3(self(o)->m, callArgVector(0, r), false, out);
    resultVector(r, out);
}

void mXform3(void* o, CallRecord* r) {
    float out[4];
    xform3(self(o)->m, callArgVector(0, r), true, out);
    resultVector(r, out);
}

// w: 0 leaves the translation out, 1 adds it, else it scales it.
void xform4(const float* m, const Vector4& v, float w, float* out) {
    for (int i = 0; i < 4; i++) out[i] = m[i] * v.x + m[4 + i] * v.y + m[8 + i] * v.z + m[12 + i] * w;
}

void mXform4r(void* o, CallRecord* r) {
    float out[4];
    const float* m = self(o)->m;
    Vector4 v = callArgVector(0, r);
    // Leaves the translation row out altogether. Here w comes from the fourth column, so an affine
    // matrix yields 0 where mXform3r would report 1.
    for (int i = 0; i < 4; i++) out[i] = m[i] * v.x + m[4 + i] * v.y + m[8 + i] * v.z;
    resultVector(r, out);
}

void mXform4(void* o, CallRecord* r) {
    float out[4];
    xform4(self(o)->m, callArgVector(0, r), 1, out);
    resultVector(r, out);
}

void mXform4w(void* o, CallRecord* r) {
    float out[4];
    xform4(self(o)->m, callArgVector(0, r), 1, out);
    // Only x and y are divided; z and w go back as computed, so the caller can still divide z.
    // With the perspective example above and x and y factors of 1, (2, 4, 4) gives (0.5, 1, 3.75,
    // 4).
    callResultVector(r, out[0] / out[3], out[1] / out[3], out[2], out[3]);
}

void mXform(void* o, CallRecord* r) {
    Vector4 v = callArgVector(0, r);
    float out[4];
    // The vector's own w weights the translation: 1 treats it as a position, 0 as a direction.
    xform4(self(o)->m, v, v.w, out);
    resultVector(r, out);
}

// ---- array methods ----

using MatrixKernel = void (*)(const Matrix4*, const float*, float*, int32_t);

// One row per array method: in and out are the floats a point takes on each side, and source and
// destination are masks of the storage types accepted there.
struct ArrayMethod {
    MatrixKernel kernel;
    int32_t in, out;
    uint32_t source, destination;
};

void xformAffineOrProjective(const Matrix4* m, const float* src, float* dst, int32_t count) {
    // The matrix is the same for the whole batch, so one test picks the kernel for all points.
    if (matrixIsAffine(m)) {
        matrixXform4b4(m, src, dst, count);
    } else {
        matrixXform4wb4(m, src, dst, count);
    }
}

constexpr uint32_t storeVectorOrFloats = storeVector | storeFloats;

// The position of a row is the template argument used in matrixMethods, so a row added in the
// middle shifts the methods behind it; add at the end or renumber. A side with 3 floats per point
// does not accept vector arrays, where packed triples would straddle the 4-float elements.
const ArrayMethod arrayMethods[] = {
    {matrixXform2rb2, 2, 2, storeAny, storeAny},
    {matrixXform2b2, 2, 2, storeAny, storeAny},
    {matrixXform3b2, 2, 3, storeAny, storeVectorOrFloats},
    {matrixXform4b2, 2, 4, storeAny, storeAny},
    {matrixXform4wb2, 2, 4, storeAny, storeAny},
    {matrixXform3rb3, 3, 3, storeVectorOrFloats, storeVectorOrFloats},
    {matrixXform3b3, 3, 3, storeVectorOrFloats, storeVectorOrFloats},
    {matrixXform4b3, 3, 4, storeVectorOrFloats, storeAny},
    {matrixXform4wb3, 3, 4, storeVectorOrFloats, storeAny},
    {matrixXform4rb4, 4, 4, storeAny, storeAny},
    {matrixXform4b4, 4, 4, storeAny, storeAny},
    {matrixXform4wb4, 4, 4, storeAny, storeAny},
    {matrixXformb4, 4, 4, storeAny, storeAny},
    {xformAffineOrProjective, 4, 4, storeAny, storeAny},
};

// The count is cut to the points both storages hold: a script never gets a
// write past the end of its array.
template <int Index>
void mXformArray(void* o, CallRecord* r) {
    const ArrayMethod& a = arrayMethods[Index];
    int32_t n = callArgInteger(0, r);
    FloatSpan src = floatStorage(1, r, a.source, false);
    // Only the destination is requested as writable, so a shared source array is not copied just
    // to be read.
    FloatSpan dst = floatStorage(2, r, a.destination, true);
    if (!src.data || !dst.data) return;
    // The divisions drop an incomplete last point. For xform3b2 with n = 10, a source of 12 floats
    // holds 6 points and a destination of 15 holds 5, so 5 are done.
    n = std::min({n, src.count / a.in, dst.count / a.out});
    // Covers a zero or negative count from the script as well as storage too small for one point.
    if (n <= 0) return;
    a.kernel(self(o), src.data, dst.data, n);
}

// The index in mXformArray must name the arrayMethods row meant for that script name; the compiler
// cannot notice a mismatch, as all the instances have the same signature.
const ExportMethod matrixMethods[] = {
    {"objClass", engineClassObjClass},
    {"setIdentity", mSetIdentity},
    {"setZero", mSetZero},
    {"setRotationX", mSetRotationX, 1, "n"},
    {"setRotationY", mSetRotationY, 1, "n"},
    {"setRotationZ", mSetRotationZ, 1, "n"},
    {"setRotation", mSetRotation, 2, "vn"},
    {"setScale", mSetScale, 3, "nnn"},
    {"setPerspective", mSetPerspective, 4, "nnnn"},
    {"set2D", mSet2D, 4, "nnnn"},
    {"set3D", mSet3D, 3, "nnn"},
    {"copy", mCopy, 1, "M"},
    {"compose", mCompose, 2, "MM"},
    {"setQuaternion", mSetQuaternion, 1, "v"},
    {"transposeCopy", mTransposeCopy, 1, "M"},
    {"transpose", mTranspose},
    {"mulR", mMulR, 1, "M"},
    {"mulL", mMulL, 1, "M"},
    {"mul", mMul, 1, "n"},
    {"add", mAdd, 1, "M"},
    {"translate", mTranslate, 2, "nnn"},
    {"translateLocal", mTranslateLocal, 2, "nnn"},
    {"xform2r", mXform2r, 1, "v"},
    {"xform2", mXform2, 1, "v"},
    {"xform3r", mXform3r, 1, "v"},
    {"xform3", mXform3, 1, "v"},
    {"xform4r", mXform4r, 1, "v"},
    {"xform4", mXform4, 1, "v"},
    {"xform4w", mXform4w, 1, "v"},
    {"xform", mXform, 1, "v"},
    {"xform2rb2", mXformArray<0>, 3, "n.."},
    {"xform2b2", mXformArray<1>, 3, "n.."},
    {"xform3b2", mXformArray<2>, 3, "n.."},
    {"xform4b2", mXformArray<3>, 3, "n.."},
    {"xform4wb2", mXformArray<4>, 3, "n.."},
    {"xform3rb3", mXformArray<5>, 3, "n.."},
    {"xform3b3", mXformArray<6>, 3, "n.."},
    {"xform4b3", mXformArray<7>, 3, "n.."},
    {"xform4wb3", mXformArray<8>, 3, "n.."},
    {"xform4rb4", mXformArray<9>, 3, "n.."},
    {"xform4b4", mXformArray<10>, 3, "n.."},
    {"xform4wb4", mXformArray<11>, 3, "n.."},
    {"xformb4", mXformArray<12>, 3, "n.."},
    {"xformsb4", mXformArray<13>, 3, "n.."},
    {"setRow", mSetRow, 2, "nv"},
    {"setCol", mSetCol, 2, "nv"},
    {"getRow", mGetRow, 2, "n&"},
    {"getCol", mGetCol, 2, "n&"},
};

// ---- menus and props ----

// No menu object can be made; the handlers read their arguments as calls do
// and change nothing.
void menuItems(void*, CallRecord* r) { callResultInteger(r, 0); }
void menuItemSet(void*, CallRecord* r) {
    // The converted values are dropped; arguments 0 and 3 are not read at all.
    callArgText(1, r);
    callArgAtom(2, r);
}
void menuItemSetMenu(void*, CallRecord* r) { callArgText(1, r); }

const ExportMethod menuMethods[] = {
    {"objClass", engineClassObjClass}, {"lock", engineClassNothing}, {"itemsInit", engineClassNothing, 0, "n"},
    {"items", menuItems},              {"itemSet", menuItemSet, 0, "nsan"}, {"itemSetMenu", menuItemSetMenu, 0, "ns"},
};

const ExportMethod propMethods[] = {{"objClass", engineClassObjClass}};

// ---- constructors ----

// A new matrix starts as the identity, translation 0.
void builtinNewMatrix(CallRecord* record) { engineObjectResult(record, matrixCreate()); }

void builtinNewProp(CallRecord* record) {
    void* prop = memAllocDefault(16);
    // The kind is stamped before the block is handed to the script, because kind checks are how an
    // object is recognised later. No prop method here uses the 16 bytes themselves.
    memSetKind(prop, kindProp);
    engineObjectResult(record, prop);
}

// There is no row that makes a menu, although menus have a method table. The unnamed namespace
// lets this array share its name with the one in the layer class.
const ExportBuiltin builtinRows[] = {
    {"new:matrix", builtinNewMatrix, 0, ".>M"},
    {"new:prop", builtinNewProp, 0, ".>O"},
};

}  // namespace

const BuiltinTable matrixBuiltinTable = builtinRows;
const MethodTableRows matrixMethodTable = matrixMethods;
const MethodTableRows menuMethodTable = menuMethods;
const MethodTableRows propMethodTable = propMethods;
