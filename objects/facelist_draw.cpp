/*
 * Draws the faces of a facelist, group by group, for two script built-ins that differ only in
 * sorting. The vertices are transformed once into scratch storage, then each group becomes a range
 * of faces that is put in order and drawn face by face. The scratch is shared between draws, so
 * one draw must finish before another starts. Vertex, face and group numbers in the facelist's
 * arrays count from 1.
 */
#include "objects/facelist_draw.h"

#include <vector>

#include "core/int_math.h"
#include "core/maths.h"
#include "core/matrix.h"
#include "objects/native_classes.h"
#include "render/line_draw.h"
#include "render/triangle_draw.h"
#include "script/call_record.h"
#include "script/class_atoms.h"
#include "script/conversions.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/script_class.h"

namespace {

// Scratch kept for the run: it only grows.
struct FacelistScratch {
    std::vector<Vector4> vertices;
    std::vector<float> keys;
    std::vector<int32_t> order;
};
FacelistScratch scratch;

int32_t clampIndex(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

void faceDraw(const FacelistObject* f, const Vector4* vertices, int32_t vertexCount, int32_t face, uint32_t mask,
              int32_t shift) {
    const int32_t* start = f->faceStart.data;
    if (face >= f->faceFlag.count) return;
    // A face ends where the next one begins: starts of 5 and 8 give the vertices at indexes 4 to
    // 6. The caller keeps face + 1 inside faceStart.
    int32_t v = intSub(start[face], 1);
    int64_t count = int64_t(start[face + 1]) - start[face];
    if (v < 0 || count < 2 || v + count > vertexCount) return;
    int32_t flag = f->faceFlag.data[face];
    int32_t k = flag & 0xFFFF;
    // A low half from 1 to the palette's size picks entry k - 1; any other value is used as the
    // colour itself.
    uint32_t colour = k >= 1 && k <= f->palette.count ? uint32_t(f->palette.data[k - 1]) : uint32_t(k);
    const Vector4* p = vertices + v;
    if (count == 2) {
        // With shift 0, a flag of 0x00040000 gives width 4 and a second argument of -(5 >> 1) =
        // -2.
        int32_t width = intShr(flag, intAdd(16, shift));
        lineDrawWidth(width, -(intAdd(width, 1) >> 1), p[0].x, p[0].y, p[1].x, p[1].y, colour);
        return;
    }
    // Lines have returned by now, so their width bits are not taken for hide bits.
    if (uint32_t(flag) & mask) return;
    polygonDraw(VectorArray{&p->x, int32_t(count)}, int32_t(count), colour);
}

}  // namespace

void facelistDraw(const FacelistObject* f, const Matrix4* matrix, const int32_t* groups, int32_t groupCount,
                  int32_t shift, bool sort) {
    if (!f || !groups || !f->faceStart.data || !f->groupStart.data) return;
    const Vector4* vertices = f->vertex.data;
    int32_t vertexCount = vertices ? f->vertex.count : 0;
    if (matrix && vertexCount > 0) {
        if (scratch.vertices.size() < size_t(vertexCount)) scratch.vertices.resize(size_t(vertexCount));
        const float* src = &vertices->x;
        float* dst = &scratch.vertices[0].x;
        if (matrixIsAffine(matrix)) matrixXform4b4(matrix, src, dst, vertexCount);
        else matrixXform4wb4(matrix, src, dst, vertexCount);
        vertices = scratch.vertices.data();
    }
    // The last entry of faceStart only closes the face before it and is not a face itself.
    int32_t lastFace = f->faceStart.count - 1;
    for (int32_t e = 0; e < groupCount; e++) {
        int32_t g = groups[e] & 0xFFFF;
        uint32_t mask = uint32_t(groups[e]) & 0xFFFF0000u;
        if (g < 1 || g > f->groupStart.count - 1) continue;
        // Group starts of 1 and 4 give faces 0 to 2, as end is exclusive.
        int32_t first = clampIndex(intSub(f->groupStart.data[g - 1], 1), lastFace);
        int32_t end = clampIndex(intSub(f->groupStart.data[g], 1), lastFace);
        int32_t n = end - first;
        if (n <= 0) continue;
        // Both arrays grow together, so testing the size of one covers the other.
        if (scratch.order.size() < size_t(n)) {
            scratch.order.resize(size_t(n));
            scratch.keys.resize(size_t(n));
        }
        for (int32_t j = 0; j < n; j++) scratch.order[size_t(j)] = j;
        if (sort) {
            // A face is sorted by its second vertex's depth.
            for (int32_t j = 0; j < n; j++) {
                // The 1-based number of the first vertex, used as an index from zero, lands on the
                // second: a start of 5 has its first vertex at index 4, and the key comes from
                // index 5.
                int32_t at = f->faceStart.data[first + j];
                scratch.keys[size_t(j)] = at >= 0 && at < vertexCount ? vertices[at].z : 0.0f;
            }
            indexSortByFloatKey(scratch.keys.data(), scratch.order.data(), n);
        }
        for (int32_t j = 0; j < n; j++) faceDraw(f, vertices, vertexCount, first + scratch.order[size_t(j)], mask, shift);
    }
}

namespace {

// The facelist behind a script object whose class has the base type.
const FacelistObject* facelistArg(const CallRecord* r, int32_t i) {
    ScriptObject* o = scriptObjectGet(valueAsReference(callArg(i, r)));
    if (!o || !o->scriptClass || o->scriptClass->baseType != classAtoms.facelist) return nullptr;
    return dynamic_cast<const FacelistObject*>(o);
}

void drawObject(CallRecord* r, bool sort) {
    const FacelistObject* f = facelistArg(r, 0);
    const auto* matrix = static_cast<const Matrix4*>(callArgInstanceOfKind(1, r, kindMatrix));
    Value groups = callArg(2, r);
    if (!f || groups.type != typeIntegers || !groups.payload) return;
    const SharedArray<int32_t>* list = valueTypedCell<int32_t>(groups);
    facelistDraw(f, matrix, list->data, list->data ? list->count : 0, valueToInteger(callArg(3, r)), sort);
}

void rendObject(CallRecord* r) { drawObject(r, false); }
void rendObjectSort(CallRecord* r) { drawObject(r, true); }

const ExportBuiltin builtinRows[] = {
    {"rendObject", rendObject, 3, ".M.n"},
    {"rendObjectSort", rendObjectSort, 3, ".M.n"},
};

}  // namespace

const BuiltinTable facelistBuiltinTable = builtinRows;
