#pragma once
// A brush compiles lazily into a chain of pixel operations; brushPrepare
// runs before every rectangle, triangle and polygon draw through it.
#include <cstdint>

#include "render/brush.h"
#include "render/texture.h"

struct BrushNode;
struct PixelOp;
struct SpanSource;

// Compiles when dirty, re-resolves the sources when changed (or when a
// texture went away since), copies the mode bits into the span context and
// recomputes mayDraw. Inline: every draw asks, and mostly nothing is to do.
void brushPrepareChanged(Brush* brush);
inline void brushPrepare(Brush* brush) {
    if (brush->dirty || !brush->chain || brush->changed || brush->textureEpoch != textureEpoch)
        brushPrepareChanged(brush);
}
void brushCompileIfDirty(Brush* brush);
PixelOp* brushCompile(Brush* brush);
PixelOp* brushNodeCompile(BrushNode* node, bool masked);
// Frees the operation's source and both child subtrees; not the operation.
void pixelOpChainFree(PixelOp* op);
// pixelOpChainFree and the operation itself; null does nothing.
void pixelOpFree(PixelOp* op);

// One span of n >= 1 pixels through the brush's chain at the span context:
// test bytes from the scratch arena when the brush compares.
void brushRunSpan(Brush* brush, int32_t n);
