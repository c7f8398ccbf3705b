#pragma once
// Lines, points and particle stamps. They skip the brush's chain: the pixels
// they touch are gathered as target addresses with one colour each and
// handed in batches to the pointer span of the current brush's root blend.
// Coordinates are whole pixels, or 16.16 fixed point with "smoothing".
// Counts come before the arrays they bound.
#include <cstddef>
#include <cstdint>

struct Vector4;

// One colour; coordinates in the current sub-pixel unit.
void lineDraw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void lineDrawGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colourStart, uint32_t colourEnd);
// A smooth line of the given width and sideways offset, float pixels; the
// shape options are put back afterwards.
void lineDrawWidth(int32_t width, int32_t offset, float x0, float y0, float x1, float y1, uint32_t colour);

// Lines between vertices of the global vertex stream; indices outside the
// stream are skipped.
void lineIndex(int32_t i, int32_t j);
void linesIndex(int32_t count, const int32_t* indices);
void lineStripIndex(int32_t count, const int32_t* indices);

// The stamp's byte offsets follow the pitch of the target current now.
struct ParticleStamp {
    ptrdiff_t* offsets;
    int32_t count, capacity;
    int64_t left, right, top, bottom;  // extents around the particle's pixel
};
extern ParticleStamp particleStamp;

// Points as (x, y) pairs; none or count < 1 gives the one-pixel stamp.
void particleStampSet(int32_t count, const int32_t* points);
void particleStampReset();
void particleStampFree();
void particlesDraw(int32_t count, const int32_t* xs, const int32_t* ys, const int32_t* colours);
void particlesDrawOneColour(int32_t count, const int32_t* xs, const int32_t* ys);
void particlesDrawFast(int32_t count, const int32_t* xs, const int32_t* ys, const int32_t* colours);
