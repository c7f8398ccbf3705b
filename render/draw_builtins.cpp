/*
 * Unpacks script arguments by 0-based position and hands them to the rectangle, line, particle,
 * triangle and area code, which does the drawing. The line and particle functions cap the script's
 * element count at the length of the arrays passed. The triangle and polygon functions instead
 * wrap each array with its own count and pass the script's numbers beside it. Rectangles and lines
 * without a colour argument take the renderer's current colour.
 */
#include "render/draw_builtins.h"

#include <algorithm>

#include "core/int_math.h"
#include "render/area.h"
#include "render/builtin_args.h"
#include "render/line_draw.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/triangle_draw.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

// ---- rectangles ----

void builtinRendFill(CallRecord* r) {
    int32_t a[4];
    for (int32_t i = 0; i < 4; i++) a[i] = callArgInteger(i, r);
    // Only a call with exactly five arguments supplies its own colour.
    uint32_t colour = r->args.count == 5 ? uint32_t(callArgInteger(4, r)) : renderGetColor();
    rectFill(a[0], a[1], a[2], a[3], colour);
}

// ---- lines and particles ----

// The colours of rendLine and rendLineFloat after the four coordinates.
static void lineWithColours(const CallRecord* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Six or more arguments give two colours for a gradient, five give one colour, and fewer use
    // the current colour.
    int32_t n = r->args.count;
    if (n >= 6) lineDrawGradient(x0, y0, x1, y1, uint32_t(callArgInteger(4, r)), uint32_t(callArgInteger(5, r)));
    else lineDraw(x0, y0, x1, y1, n == 5 ? uint32_t(callArgInteger(4, r)) : renderGetColor());
}

void builtinRendLine(CallRecord* r) {
    lineWithColours(r, callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r));
}

void builtinRendLineFloat(CallRecord* r) {
    double scale = renderState.subPixelFloatScale;
    // The multiplication is done in double before the conversion to integer, so a fraction
    // survives as sub-pixel units: with a scale of 16, 1.5 becomes 24.
    auto unit = [&](int32_t i) { return floatToInt(double(callArgFloat(i, r)) * scale); };
    lineWithColours(r, unit(0), unit(1), unit(2), unit(3));
}

void builtinRendLineWidth(CallRecord* r) {
    // The script passes four coordinates, the colour and then two integers; lineDrawWidth wants
    // those two integers first.
    lineDrawWidth(callArgInteger(5, r), callArgInteger(6, r), callArgFloat(0, r), callArgFloat(1, r),
                  callArgFloat(2, r), callArgFloat(3, r), uint32_t(callArgInteger(4, r)));
}

void builtinRendLineIndex(CallRecord* r) { lineIndex(callArgInteger(0, r), callArgInteger(1, r)); }

void builtinRendLinesIndex(CallRecord* r) {
    IntSpan indices = callArgIntegersData(1, r);
    // Asking for 10 indices from an array of 6 passes on 6, so the count never exceeds the array.
    linesIndex(std::min(callArgInteger(0, r), indices.count), indices.data);
}

void builtinRendLineStripIndex(CallRecord* r) {
    IntSpan indices = callArgIntegersData(1, r);
    lineStripIndex(std::min(callArgInteger(0, r), indices.count), indices.data);
}

void builtinRendParticles(CallRecord* r) {
    int32_t n = r->args.count;
    if (n < 3) return;
    IntSpan xs = callArgIntegersData(1, r), ys = callArgIntegersData(2, r);
    if (!xs.data || !ys.data) return;
    // The shortest of the three wins: a count of 10 with 8 x values and 6 y values draws 6
    // particles.
    int32_t count = std::min({callArgInteger(0, r), xs.count, ys.count});
    if (n == 3) {
        particlesDrawOneColour(count, xs.data, ys.data);
        return;
    }
    IntSpan colours = callArgIntegersData(3, r);
    // A fourth argument that yields no integers draws nothing; it does not fall back to the
    // single-colour form.
    if (!colours.data) return;
    particlesDraw(std::min(count, colours.count), xs.data, ys.data, colours.data);
}

void builtinRendParticleSelect(CallRecord* r) {
    IntSpan points = callArgIntegersData(1, r);
    // A point takes two integers, so the array's length is halved before it caps the count: 7
    // elements hold 3 points.
    particleStampSet(std::min(callArgInteger(0, r), points.count / 2), points.data);
}

void builtinRendParticlesFast(CallRecord* r) {
    IntSpan xs = callArgIntegersData(1, r), ys = callArgIntegersData(2, r), colours = callArgIntegersData(3, r);
    // Unlike builtinRendParticles, this form has no single-colour variant, so all three arrays are
    // required.
    if (!xs.data || !ys.data || !colours.data) return;
    particlesDrawFast(std::min({callArgInteger(0, r), xs.count, ys.count, colours.count}), xs.data, ys.data,
                      colours.data);
}

// ---- triangles and polygons ----

namespace {

// A missing array always becomes a null pointer with count 0, so the triangle code is never given
// a length without data behind it.
IntArray intArrayArg(int32_t i, const CallRecord* r) {
    IntSpan s = callArgIntegersData(i, r);
    return IntArray{s.data, s.data ? s.count : 0};
}

FloatArray floatArrayArg(int32_t i, const CallRecord* r) {
    FloatSpan s = callArgFloatPtr(i, r);
    return FloatArray{s.data, s.data ? s.count : 0};
}

// A VECTOR or a FLOATS or VECTORS array, four floats a vertex; a lone FLOAT
// is no vertex.
VectorArray vectorArrayArg(int32_t i, const CallRecord* r) {
    FloatSpan s = callArgFloatPtr(i, r);
    Value v = callArg(i, r);
    // The type is tested as well as the pointer because a lone FLOAT can also yield a pointer, to
    // one float rather than four.
    if (!s.data || v.type == typeFloat) return VectorArray{nullptr, 0};
    // The division drops an incomplete last vertex: 10 floats make 2 vertices.
    return VectorArray{s.data, s.count / 4};
}

}  // namespace

void builtinRendTriangle(CallRecord* r) {
    // The single-triangle forms fix at 3 the two numbers that the plural forms read from their
    // first and last arguments. The script's last array goes first in the call.
    trianglesInt(intArrayArg(2, r), intArrayArg(0, r), intArrayArg(1, r), 3, 3);
}
void builtinRendTriangles(CallRecord* r) {
    trianglesInt(intArrayArg(3, r), intArrayArg(1, r), intArrayArg(2, r), callArgInteger(0, r), callArgInteger(4, r));
}
void builtinRendTriangleFloat(CallRecord* r) {
    trianglesFloat(intArrayArg(2, r), floatArrayArg(0, r), floatArrayArg(1, r), 3, 3);
}
void builtinRendTrianglesFloat(CallRecord* r) {
    trianglesFloat(intArrayArg(3, r), floatArrayArg(1, r), floatArrayArg(2, r), callArgInteger(0, r),
                   callArgInteger(4, r));
}
void builtinRendTriangleVector(CallRecord* r) { trianglesVector(intArrayArg(1, r), vectorArrayArg(0, r), 3, 3); }
void builtinRendTrianglesVector(CallRecord* r) {
    trianglesVector(intArrayArg(2, r), vectorArrayArg(1, r), callArgInteger(0, r), callArgInteger(3, r));
}
void builtinRendTriangleABC(CallRecord* r) {
    trianglesABC(intArrayArg(3, r), vectorArrayArg(0, r), vectorArrayArg(1, r), vectorArrayArg(2, r), 3, 3);
}
void builtinRendTrianglesABC(CallRecord* r) {
    trianglesABC(intArrayArg(4, r), vectorArrayArg(1, r), vectorArrayArg(2, r), vectorArrayArg(3, r),
                 callArgInteger(0, r), callArgInteger(5, r));
}
void builtinRendTriangleIndex(CallRecord* r) {
    // The indices live on the stack, so the pointer handed to trianglesIndex is good only until
    // the call returns.
    int32_t vi[3] = {callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r)};
    trianglesIndex(IntArray{nullptr, 0}, 3, IntArray{vi, 3});
}
void builtinRendTrianglesIndex(CallRecord* r) {
    trianglesIndex(intArrayArg(2, r), callArgInteger(0, r), intArrayArg(1, r));
}
void builtinRendTriangleStripIndex(CallRecord* r) {
    // The two arrays keep the script's order here, whereas builtinRendTrianglesIndex swaps them.
    triangleStripIndex(callArgInteger(0, r), intArrayArg(1, r), intArrayArg(2, r));
}
void builtinRendTrianglesRange(CallRecord* r) { trianglesRange(callArgInteger(0, r), callArgInteger(1, r)); }
void builtinRendTriangleStripRange(CallRecord* r) { triangleStripRange(callArgInteger(0, r), callArgInteger(1, r)); }
void builtinRendPolygon(CallRecord* r) {
    polygonDraw(vectorArrayArg(1, r), callArgInteger(0, r), uint32_t(callArgInteger(2, r)));
}

// ---- areas ----

void builtinNewArea(CallRecord* r) {
    // The script gets the area's handle as its result, and callArgArea turns that handle back into
    // the area in the functions below.
    Area* area = areaCreate(callArgInteger(0, r));
    callResultInstance(r, engineObjectKeep(area, area->handle));
}
// An argument that is no area arrives in the area functions as null.
void builtinRendSetArea(CallRecord* r) { areaSetCurrent(callArgArea(0, r)); }
void builtinRendAreaClear(CallRecord* r) { areaClear(callArgArea(0, r)); }
void builtinRendAreaFill(CallRecord* r) { areaFill(callArgArea(0, r)); }
