/*
 * Makes the sources that feed span functions and steps them through a primitive. Sources are first
 * collected from a chain into a linked list, then given their bitmaps, which clipping, triangle
 * set-up and row starts rely on. spanSourceBeginSection places a source at the start of a section
 * and spanSourceNextRow moves it down one drawn row. Interpolated sources step integer channel
 * values, while blits, patterns and test textures step a pixel pointer. Pass settings are looked
 * up through the brush node recorded when the source was made.
 */
#include "render/span_source.h"

#include "core/int_math.h"
#include "core/memory.h"
#include "render/brush.h"
#include "render/pass.h"
#include "render/render_state.h"
#include "render/texture.h"

// Whatever node stands here when a source is made is recorded in it. A source made with none reads
// pass 0 for colours and placement, but resolves to the fallback bitmap.
BrushNode* spanSourceCompilingNode = nullptr;

// ---- makers ----

static SpanSource* sourceNew(SpanSourceKind kind, uint32_t flags) {
    auto* s = static_cast<SpanSource*>(memAlloc(int32_t(sizeof(SpanSource)), memFlagZeroFill, 4));
    *s = SpanSource{};
    s->kind = kind;
    s->flags = flags;
    s->brushNode = spanSourceCompilingNode;
    return s;
}

SpanSource* spanSourceFlat() { return sourceNew(sourceFlat, 0); }
SpanSource* spanSourceBlit() { return sourceNew(sourceBlit, sourceTextureFlag | sourceBoundsFlag); }
SpanSource* spanSourcePattern() {
    return sourceNew(sourcePattern, sourceTextureFlag | sourceBoundsFlag | sourcePatternFlag);
}
SpanSource* spanSourceRamp() { return sourceNew(sourceRamp, sourceInterpolatedFlag); }

// Only "clip" always clamps; the other mappers leave it to the sampler, and
// every sampler keyword wraps.
SpanSource* spanSourceTexture(int32_t sampler, int32_t mapper) {
    SpanSource* s = sourceNew(sourceTexture, sourceInterpolatedFlag | sourceTextureFlag | sourceSampledFlag);
    // A sampler number outside 1 to 4 clamps as well, whatever the mapper.
    s->sampler = (mapper == 2 || sampler < 1 || sampler > 4) ? texelClamp : texelWrap;
    return s;
}

SpanSource* spanSourceTestTexture() {
    return sourceNew(sourceTestTexture, sourceTestFlag | sourceTextureFlag | sourceBoundsFlag);
}
SpanSource* spanSourceDepthInterp() { return sourceNew(sourceDepthInterp, sourceTestFlag | sourceInterpolatedFlag); }
SpanSource* spanSourceDepthFlat() { return sourceNew(sourceDepthFlat, sourceTestFlag); }

void spanSourceFree(SpanSource* source) {
    if (source) memFree(source);
}

static int32_t sourcePassNumber(const SpanSource* source) {
    return source->brushNode ? source->brushNode->passNumber : 0;
}

const Pass* spanSourcePass(const SpanSource* source) { return passLookup(sourcePassNumber(source)); }

// ---- texture resolution ----

static const Bitmap* nodeBitmap(uint32_t handle) {
    Texture* t = textureFromHandle(handle);
    return t && t->bitmap.pixels ? &t->bitmap : nullptr;
}

// The pass's bitmap comes before the node's texture, and the one-pixel fallback comes last, so a
// textured source ends up with a bitmap in any case.
void spanSourceResolveTexture(SpanSource* source) {
    if (!(source->flags & sourceTextureFlag)) return;
    const BrushNode* node = source->brushNode;
    // A pass number outside the table reads the cleared pass, which names no texture.
    const Pass* pass = node ? passLookup(node->passNumber) : nullptr;
    bool test = (source->flags & sourceTestFlag) != 0;
    const Bitmap* bitmap = nullptr;
    if (pass) bitmap = test ? passTestTextureBitmap(pass) : passTextureBitmap(pass);
    if (!bitmap && node) bitmap = nodeBitmap(test ? node->testTexture : node->texture);
    if (!bitmap) bitmap = &fallbackBitmap;
    if (source->flags & sourceSampledFlag) {
        // Sampled reads address texels by masks and a shift, which works only for power-of-two
        // sizes; another size gets the fallback, whose zero masks lead every coordinate to its one
        // pixel.
        if (!bitmap->powerOfTwo) bitmap = &fallbackBitmap;
        bool real = bitmap != &fallbackBitmap;
        source->rowWord = real ? uint32_t(bitmap->heightMask) : 0;
        source->columnWord = real ? uint32_t(bitmap->widthMask) : 0;
        // The row shift shares the flags word, so the shift of an earlier bitmap is cleared before
        // the new one goes in.
        source->flags = (source->flags & ~sourceRowShiftMask) | (real ? uint32_t(bitmap->log2Width) : 0);
    }
    source->bitmap = bitmap;
    source->pixels = bitmap->pixels;
}

static const Bitmap* sourceBitmap(const SpanSource* source) {
    return source->bitmap ? source->bitmap : &fallbackBitmap;
}

// ---- clipping ----

static int32_t clampToInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// A sprite's placement replaces that of pass 0 only; sources of other passes keep their own offset
// and frame.
TexturePlacement spanSourcePlacement(const SpanSource* source, const TexturePlacement* sprite) {
    int32_t number = sourcePassNumber(source);
    if (sprite && number == 0) return *sprite;
    const Pass* pass = passLookup(number);
    return TexturePlacement{pass->offsetX, pass->offsetY, pass->frame};
}

void spanSourceClip(SpanSource* source, Rect& rect, const TexturePlacement* sprite) {
    TexturePlacement at = spanSourcePlacement(source, sprite);
    BitmapRect frame = bitmapFrameRect(sourceBitmap(source), at.frame);
    // The far edges are summed in 64 bits and held at the int range, so a large offset cannot wrap
    // round to a negative edge.
    Rect bounds{at.x, at.y, clampToInt(int64_t(at.x) + frame.width), clampToInt(int64_t(at.y) + frame.height)};
    rectIntersect(rect, rect, bounds);
}

// ---- per-triangle set-up ----

static int32_t truncFloat(float v) { return floatToInt(double(v)); }

// Finds the plane through the values at the three corners: the differences from corner 0, combined
// with the set-up's factors, give the change along x and along y. The integer steps carry 10
// fraction bits, so a gradient of 0.5 becomes 512. rowFixedStep holds only the y part of a row
// change; rowSteps adds the sideways part.
static void channelGradient(SpanSource* s, int32_t k, float c0, float c1, float c2, const TriangleSetup& setup) {
    float d1 = c1 - c0, d2 = c2 - c0;
    float gx = setup.m3 * d1 - setup.m1 * d2;
    float gy = setup.m0 * d2 - setup.m2 * d1;
    s->gx[k] = gx;
    s->gy[k] = gy;
    s->base[k] = c0;
    s->rowFixedStep[k] = truncFloat(gy * 1024.0f);
    s->step[k] = truncFloat(gx * 1024.0f);
}

void spanSourceSetupTriangle(SpanSource* s, const TriangleSetup& setup) {
    const Pass* pass = spanSourcePass(s);
    const TriangleVertex* v = setup.v;
    switch (s->kind) {
    case sourceTexture: {
        const Bitmap* b = sourceBitmap(s);
        Vector4 a[3];
        for (int32_t k = 0; k < 3; k++) a[k] = vertexStreamFetchAttribute(&pass->attributes, v[k].index);
        // Scaling turns attributes from 0 to 1 into texels: 0.5 on a bitmap 64 wide becomes 32.
        float w = float(b->width), h = float(b->height);
        // The first attribute, scaled by the width, addresses rows.
        channelGradient(s, 0, a[0].x * w, a[1].x * w, a[2].x * w, setup);
        channelGradient(s, 1, a[0].y * h, a[1].y * h, a[2].y * h, setup);
        break;
    }
    case sourceRamp: {
        Vector4 c[3];
        for (int32_t k = 0; k < 3; k++) c[k] = passVertexColourFloats(pass, v[k].index);
        channelGradient(s, 0, c[0].x, c[1].x, c[2].x, setup);
        channelGradient(s, 1, c[0].y, c[1].y, c[2].y, setup);
        channelGradient(s, 2, c[0].z, c[1].z, c[2].z, setup);
        channelGradient(s, 3, c[0].w, c[1].w, c[2].w, setup);
        break;
    }
    case sourceDepthInterp: {
        int32_t z0 = intAdd(v[0].z, pass->zOffset), z1 = intAdd(v[1].z, pass->zOffset),
                z2 = intAdd(v[2].z, pass->zOffset);
        // The absolute depth stays an integer, because a float keeps only 24 significant bits.
        // Only differences from the first corner go through the float gradients.
        s->depthBase = z0;
        // Cancels the factor 1024 inside channelGradient, so depth steps come out in whole depth
        // units without fraction bits.
        const float scale = 1.0f / 1024.0f;
        float d1 = float(intSub(z1, z0)) * scale, d2 = float(intSub(z2, z0)) * scale;
        channelGradient(s, 0, 0.0f, d1, d2, setup);
        s->base[0] = float(z0);
        break;
    }
    case sourceTestTexture:
    case sourceDepthFlat:
        // The whole triangle takes the depth of its first corner.
        s->flatValue = uint32_t(intAdd(v[0].z, pass->zOffset));
        break;
    case sourceFlat:
        s->flatValue = passVertexColour(pass, v[0].index);
        break;
    default:
        break;
    }
}

// ---- sections and rows ----

static int32_t positiveMod(int64_t a, int32_t m) {
    // The remainder takes the sign of the dividend, so -3 against 8 gives -3 and is raised to 5. A
    // pattern thereby goes on unbroken above its origin. The divisor must be positive.
    int64_t r = a % m;
    return int32_t(r < 0 ? r + m : r);
}

// A row start moves xStep whole pixels, and one more on a carry. With step 512, xStep 2 and a y
// part of 100, a plain row adds 1124 and a carry row 1636.
static void rowSteps(SpanSource* s, int32_t k, int32_t xStep) {
    s->rowStep[k] = intAdd(intMul(s->step[k], xStep), s->rowFixedStep[k]);
    s->carryStep[k] = intAdd(s->rowStep[k], s->step[k]);
}

static uint32_t* bitmapWord(const Bitmap* b, int64_t x, int64_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(b->pixels) + ptrdiff_t(y) * b->pitch +
                                       ptrdiff_t(x) * 4);
}

static void patternBegin(SpanSource* s, const RowStart& start, const TexturePlacement& at) {
    const Bitmap* b = sourceBitmap(s);
    BitmapRect frame = bitmapFrameRect(b, at.frame);
    // An empty frame would make the row remainder below divide by zero.
    if (frame.width <= 0 || frame.height <= 0) {
        b = &fallbackBitmap;
        frame = BitmapRect{0, 0, 1, 1};
    }
    s->frameOrigin = bitmapWord(b, frame.x, frame.y);
    s->frameWidth = frame.width;
    s->frameHeight = frame.height;
    s->offsetX = at.x;
    s->offsetY = at.y;
    s->patternRow = positiveMod(int64_t(start.y) - at.y, frame.height);
    s->rowAdvance = b->pitch;
    s->pixels = pixelStep(s->frameOrigin, ptrdiff_t(s->patternRow) * b->pitch);
}

// Without newSection only the steps for the new xStep are refreshed; values and pointers go on
// from where spanSourceNextRow left them, so there is no jump between sections. Sources that are
// neither interpolated nor bounded have nothing to place and return early.
void spanSourceBeginSection(SpanSource* s, const RowStart& start) {
    if (s->flags & sourceInterpolatedFlag) {
        if (s->kind == sourceDepthInterp) {
            if (start.newSection) {
                float g = s->gx[0] * start.fx + s->gy[0] * start.fy;
                // Only the distance from the first corner is converted from float and then joined
                // to the integer base, which keeps the low bits of large depths.
                s->rowStart[0] = intSub(s->depthBase, truncFloat(-1024.0f * g));
                s->value[0] = s->rowStart[0];
            }
            rowSteps(s, 0, start.xStep);
            return;
        }
        for (int32_t k = 0; k < 4; k++) {
            if (start.newSection) {
                s->rowStart[k] = truncFloat(1024.0f * (s->gx[k] * start.fx + s->gy[k] * start.fy + s->base[k]));
                s->value[k] = s->rowStart[k];
            }
            rowSteps(s, k, start.xStep);
        }
        return;
    }
    if (!(s->flags & sourceBoundsFlag)) return;
    if (s->flags & sourcePatternFlag) {
        if (start.newSection) patternBegin(s, start, spanSourcePlacement(s, start.sprite));
        return;
    }
    const Bitmap* b = sourceBitmap(s);
    if (start.newSection) {
        TexturePlacement at = spanSourcePlacement(s, start.sprite);
        BitmapRect frame = bitmapFrameRect(b, at.frame);
        // Target coordinates become bitmap coordinates: pixel (12, 5) with placement (10, 5) and a
        // frame at (32, 0) reads texel (34, 0). Nothing here checks the bounds, so the start must
        // already lie within the clipped rectangle.
        int64_t row = int64_t(start.y) - at.y + frame.y;
        int64_t column = int64_t(start.x) - at.x + frame.x;
        s->pixels = bitmapWord(b, column, row);
    }
    // One source row per drawn row, whatever the skip step of the target.
    s->rowAdvance = b->pitch + ptrdiff_t(4) * start.xStep;
}

// The value is loaded afresh from the row start, so changes made to it along the last span do not
// carry over. A pattern ignores the carry because its pointer is rebuilt from the frame's left
// edge, and its row returns to 0 after the last.
void spanSourceNextRow(SpanSource* s, bool carry) {
    if (s->flags & sourceInterpolatedFlag) {
        for (int32_t k = 0; k < 4; k++) {
            s->rowStart[k] = intAdd(s->rowStart[k], carry ? s->carryStep[k] : s->rowStep[k]);
            s->value[k] = s->rowStart[k];
        }
    } else if (s->flags & sourcePatternFlag) {
        if (++s->patternRow >= s->frameHeight) s->patternRow = 0;
        s->pixels = pixelStep(s->frameOrigin, ptrdiff_t(s->patternRow) * s->rowAdvance);
    } else if (s->flags & sourceBoundsFlag) {
        s->pixels = pixelStep(s->pixels, s->rowAdvance + (carry ? 4 : 0));
    }
}

// ---- walks over a chain ----

template <typename F>
static void forEachSource(PixelOp* op, F&& f) {
    // Visits an operation's own source, then childA, then childB. Looping over childB means that
    // only nesting through childA deepens the stack.
    for (; op; op = op->childB) {
        if (op->source) f(op->source);
        forEachSource(op->childA, f);
    }
}

void pixelOpSetupTriangle(PixelOp* chain, const TriangleSetup& setup) {
    forEachSource(chain, [&](SpanSource* s) { spanSourceSetupTriangle(s, setup); });
}

// Blits and patterns read their rows at the placement alone.
static bool takesSetUp(const SpanSource* s) { return s->kind != sourceBlit && s->kind != sourcePattern; }

// The list runs through the sources' own nextActive fields, so it needs no memory, and collecting
// a chain again relinks it. The row shift is left out of the joined flags because it belongs to a
// single bitmap.
ChainSources pixelOpCollectSources(PixelOp* chain) {
    ChainSources found{nullptr, 0, false};
    SpanSource** link = &found.active;
    forEachSource(chain, [&](SpanSource* s) {
        s->nextActive = nullptr;
        found.flags |= s->flags & ~sourceRowShiftMask;
        found.setUp = found.setUp || takesSetUp(s);
        // The other sources hold one value from row to row, so the later walks can pass them by.
        if (s->flags & (sourceInterpolatedFlag | sourceBoundsFlag | sourcePatternFlag)) {
            *link = s;
            link = &s->nextActive;
        }
    });
    return found;
}

void sourcesResolveTextures(SpanSource* active) {
    for (SpanSource* s = active; s; s = s->nextActive) spanSourceResolveTexture(s);
}

// Textures must be resolved first: a source without a bitmap counts as the one-pixel fallback and
// would shrink the rectangle to a single pixel. Patterns repeat, so their frame sets no limit.
void sourcesClip(SpanSource* active, Rect& rect, const TexturePlacement* sprite) {
    for (SpanSource* s = active; s; s = s->nextActive) {
        if ((s->flags & sourceBoundsFlag) && !(s->flags & sourcePatternFlag)) spanSourceClip(s, rect, sprite);
    }
}
