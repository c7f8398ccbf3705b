#pragma once
// Triangles and polygons: each triangle is sorted by row, culled by its
// orientation, cut into at most two trapezoids, clipped to the drawable
// rectangle (a trapezoid whose edge leaves it is split, the outside part
// taking the rectangle's side as its edge) and walked row by row through the
// current brush's chain, or collected into the current area. Vertex x and y
// are 22.10 fixed point; a triangle covers the rows floor(y top) to
// floor(y bottom) and in each the pixels from floor(left x) up to, not
// including, floor(right x).
#include <cstdint>

#include "render/span_source.h"

// Arrays read in place with the number of elements they hold.
struct IntArray {
    const int32_t* data;  // null: no array
    int32_t count;
};
struct FloatArray {
    const float* data;
    int32_t count;
};
// x, y, z of consecutive four-float vectors; count in vectors.
struct VectorArray {
    const float* data;
    int32_t count;
};

// True when nothing can be drawn; otherwise prepares the brush (or the
// current area) for the triangles that follow.
bool triangleBegin();
// One triangle after triangleBegin.
void triangleDraw(TriangleVertex a, TriangleVertex b, TriangleVertex c);

// The list forms take count vertices three at a time; colour indices advance
// by the stride per triangle (0, 1, 2 for every triangle without them).
// Triangles whose vertices or colour indices lie past the arrays are skipped.
void trianglesInt(IntArray colours, IntArray xs, IntArray ys, int32_t count, int32_t stride);
void trianglesFloat(IntArray colours, FloatArray xs, FloatArray ys, int32_t count, int32_t stride);
void trianglesVector(IntArray colours, VectorArray vertices, int32_t count, int32_t stride);
// Triangle k has its corners from a[k], b[k] and c[k].
void trianglesABC(IntArray colours, VectorArray a, VectorArray b, VectorArray c, int32_t count, int32_t stride);
// Vertices of the global vertex stream; indices outside it skip the triangle.
void trianglesRange(int32_t first, int32_t last);
void triangleStripRange(int32_t first, int32_t last);
void trianglesIndex(IntArray colours, int32_t count, IntArray indices);
// count triangles from count + 2 indices.
void triangleStripIndex(int32_t count, IntArray indices, IntArray colours);
// A convex polygon of float pixel vertices as a fan, in one colour.
void polygonDraw(VectorArray vertices, int32_t count, uint32_t colour);
