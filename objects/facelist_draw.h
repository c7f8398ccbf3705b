#pragma once
// Facelists drawn as meshes: faces of two vertices as wide lines, the others
// as filled polygons, group by group, optionally through a matrix and sorted
// back to front; and the built-ins rendObject and rendObjectSort.
#include <cstdint>

#include "script/hooks.h"

struct FacelistObject;
struct Matrix4;

// groups: the group list (low 16 bits the 1-based group, the rest hide
// bits); faces, groups and vertices outside the arrays are skipped.
void facelistDraw(const FacelistObject* facelist, const Matrix4* matrix, const int32_t* groups, int32_t groupCount,
                  int32_t shift, bool sort);

// The rows this file adds to the game objects' export record.
extern const BuiltinTable facelistBuiltinTable;
