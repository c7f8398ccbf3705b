#pragma once
// Axis-aligned rectangles: solid fills through the flat span of the current
// brush's root blend, and rectangles, blits and sprites through the current
// brush's compiled chain. Coordinates are the caller's: the origin is added
// and the result clipped to the viewport.
#include <cstdint>

#include "render/span_source.h"

struct Brush;

// The rasteriser's record of the section being drawn (rectangles; triangles
// keep one of their own).
struct ScanRecord {
    int32_t leftX, leftStep;
    int32_t rightX, rightStep;
    int32_t firstRow, endRow;  // end exclusive
    int32_t leftXAtEnd, rightXAtEnd;
    uint8_t sectionFlags;      // 1 load both edges, 0x20 new left edge, 0x40 new right edge
    int32_t fractionAccumulator, fractionStep;
    int32_t referenceX, referenceY;  // the point the sources measure from
    PixelOp* chain;
    SpanSource* rootSource;
    SpanContext* spanContext;
    uint8_t xFixed;            // reference x in 22.10 fixed point
    const TexturePlacement* sprite;  // the sprite being drawn, or null
};

// Starts a section: the span context (when the left edge is new), every
// active source of the brush, and the context's x step.
void scanSectionStart(ScanRecord* scan, Brush* brush);

void rectFill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void brushDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c0, int32_t c1, int32_t c2);
// The window (sx, sy) .. (w, h) of the texture (its far corner exclusive),
// drawn with (sx, sy) at (x, y); the texture's sources read the frame given.
void brushDrawSprite(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t frame);
void spriteDrawWhole(int32_t x, int32_t y);
void spriteDrawFrame(int32_t x, int32_t y, int32_t frame);
