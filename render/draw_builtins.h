/*
 * Gives each built-in the same shape: it takes only the call record, from which it reads its
 * arguments. Of these functions builtinNewArea alone stores a result in the record; the others act
 * through the drawing code.
 */
#pragma once
// The drawing built-ins: rectangles, lines, points and particles, triangles
// and polygons, and areas. Each reads its arguments and calls the drawing
// code.
struct CallRecord;

void builtinRendFill(CallRecord* record);

void builtinRendLine(CallRecord* record);
void builtinRendLineFloat(CallRecord* record);
void builtinRendLineWidth(CallRecord* record);
void builtinRendLineIndex(CallRecord* record);
void builtinRendLinesIndex(CallRecord* record);
void builtinRendLineStripIndex(CallRecord* record);
// Takes a count, the x values and the y values, then optionally an array of colours; with fewer
// than three arguments nothing is drawn.
void builtinRendParticles(CallRecord* record);
void builtinRendParticleSelect(CallRecord* record);
void builtinRendParticlesFast(CallRecord* record);

void builtinRendTriangle(CallRecord* record);
void builtinRendTriangles(CallRecord* record);
void builtinRendTriangleFloat(CallRecord* record);
void builtinRendTrianglesFloat(CallRecord* record);
void builtinRendTriangleVector(CallRecord* record);
void builtinRendTrianglesVector(CallRecord* record);
void builtinRendTriangleABC(CallRecord* record);
void builtinRendTrianglesABC(CallRecord* record);
void builtinRendTriangleIndex(CallRecord* record);
void builtinRendTrianglesIndex(CallRecord* record);
void builtinRendTriangleStripIndex(CallRecord* record);
void builtinRendTrianglesRange(CallRecord* record);
void builtinRendTriangleStripRange(CallRecord* record);
void builtinRendPolygon(CallRecord* record);

void builtinNewArea(CallRecord* record);
// These three take an area as their only argument, such as one that builtinNewArea returned.
void builtinRendSetArea(CallRecord* record);
void builtinRendAreaClear(CallRecord* record);
void builtinRendAreaFill(CallRecord* record);
