#pragma once
// Areas: triangles drawn while an area is current are not drawn but kept as
// colour-tagged spans, per row sorted by x and never overlapping; filling the
// area later draws every pixel once, in the colour of the last triangle that
// covered it. An area is an engine object of its own kind.
#include <cstdint>

#include "core/maths.h"

struct Arena;

struct AreaSpan {
    int32_t x0, x1;  // 22.10 fixed point, x1 exclusive
    uint32_t tag;    // colour word
    AreaSpan* next;
};

struct Area {
    Arena* arena;       // span records
    int32_t rowCount;   // target height << n
    int32_t n;          // 1 << n area rows per target row, 0 .. 4
    AreaSpan** rows;    // one sorted span list per row
    uint32_t tag;       // colour of the spans being added
    Rect clip;          // (0, 0, target width, row count)
    int32_t targetWidth;
    uint32_t handle;
};

// A new area for the current target's size; n is clamped to 0 .. 4.
Area* areaCreate(int32_t n);
// Span memory, row table and block; the current area is unset first.
void areaFree(Area* area);
// The live area of a handle; null for anything else.
Area* areaFromHandle(uint32_t handle);
void areaSetCurrent(Area* area);
void areaClear(Area* area);
// Draws every span through the flat span of the current brush's root blend,
// area row i on target row i >> n, clipped to the current target.
void areaFill(Area* area);
// [x0, x1) with the area's tag into the row: paints over what it overlaps and
// merges with touching or overlapping spans of the same tag.
void areaAddSpan(Area* area, int32_t row, int32_t x0, int32_t x1);
