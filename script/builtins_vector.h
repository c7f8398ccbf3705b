#pragma once
// Vector, quaternion and small 2D geometry built-ins. Float sources and the
// points of "L:clip2box" are an argument's own float storage (a FLOAT, a
// VECTOR, FLOATS or VECTORS); floats outside that storage read as 0.0 and
// are never written.
#include "script/call_record.h"

void builtinVector(CallRecord* record);
void builtinVectorsUnpack(CallRecord* record);
void builtinVectorsUnpackSeg(CallRecord* record);
void builtinVectorsPack(CallRecord* record);
void builtinVectorsPackSeg(CallRecord* record);
void builtinQuatFromAxis(CallRecord* record);  // "Q:axisQ"
void builtinQuatToAxis(CallRecord* record);    // "Q:Qaxis"
void builtinQuatMul(CallRecord* record);       // "Q:mul"
void builtinQuatConjugate(CallRecord* record); // "Q:conjugate"
void builtinQuatXform(CallRecord* record);     // "Q:xform"
void builtinPointInTriangle(CallRecord* record);
// "L:clip2box": clips the end points in place; a point without two floats
// of storage gives 0 and nothing is written.
void builtinLineClipBox(CallRecord* record);
void builtinBoxTestBox(CallRecord* record);  // "B:test2box"
void builtinShapeArea(CallRecord* record);
void builtinShapeTriangulate(CallRecord* record);
