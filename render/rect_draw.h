#pragma once
// Axis-aligned rectangles: solid fills through the flat span of the current
// brush's root blend, and rectangles, blits and sprites through the current
// brush's compiled chain. Coordinates are the caller's: the origin is added
// and the result clipped to the viewport.
#include <cstdint>

#include "render/span_source.h"

struct Brush;

// Starts a section at its first pixel (x, y), its left edge stepping xStep a
// row: the span context, every active source of the brush measured from the
// reference point (and read through the sprite's placement, when one is
// drawn), and the context's x step.
void sectionStart(Brush* brush, int32_t x, int32_t y, int32_t xStep, int32_t referenceX, int32_t referenceY,
                  const TexturePlacement* sprite);

void rectFill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void brushDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c0, int32_t c1, int32_t c2);
// The window (sx, sy) .. (w, h) of the texture (its far corner exclusive),
// drawn with (sx, sy) at (x, y); the texture's sources read the frame given.
void brushDrawSprite(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t frame);
void spriteDrawWhole(int32_t x, int32_t y);
void spriteDrawFrame(int32_t x, int32_t y, int32_t frame);
