/*
 * Thin adapters between script calls and the renderer: a builtin decodes its arguments from the
 * call record, calls one or two functions of the state, brush, pass or rectangle code, and puts a
 * result back in the same record when it has one. Textures go back to the script through their
 * handles, not as pointers. Nothing is stored here; what persists between calls is the global
 * render state, the current brush and the pass table, so a draw call uses whatever earlier calls
 * left there. The row table at the end ties script names to these functions and to those of the
 * text, area and drawing code.
 */
#include "render/rend_builtins.h"

#include <algorithm>

#include "core/int_math.h"
#include "render/area.h"
#include "render/brush.h"
#include "render/builtin_args.h"
#include "render/draw_builtins.h"
#include "render/font.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/state_builtins.h"
#include "render/text_builtins.h"
#include "render/texture.h"
#include "render/texture_library_builtins.h"
#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/hooks.h"
#include "script/engine_kinds.h"

namespace {

// Stores a value in the script's integer argument i. An argument that yields no cell is skipped,
// so a caller can write its results one after another without checking which of them the script
// asked for.
void writeOut(const CallRecord* r, int32_t i, int32_t value) {
    if (int32_t* cell = callArgIntegerOut(i, r)) *cell = value;
}

// ---- render state and targets ----

void builtinRendReset(CallRecord*) {
    // The full reset also sets both targets to null, after the state itself; rendSet below resets
    // the state alone and makes no target calls. What the two setters return is dropped, as this
    // builtin has no result.
    renderStateReset();
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
}
void builtinRendSet(CallRecord*) { renderStateReset(); }
// The result is made from what renderSetTarget returns, not from the argument, so the argument
// must be read and the target set before the handle is taken. The test target and the two brush
// texture setters follow the same pattern.
void builtinRendSetTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderSetTarget(callArgTexture(0, r)))); }
void builtinRendGetTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderGetTarget())); }
void builtinRendSetTestTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderSetTestTarget(callArgTexture(0, r)))); }
void builtinRendGetTestTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderGetTestTarget())); }
// Width and height come from the span context rather than from a texture, so they are the figures
// the span code itself works with.
void builtinRendGetX(CallRecord* r) { callResultInteger(r, renderState.spanContext.targetWidth); }
void builtinRendGetY(CallRecord* r) { callResultInteger(r, renderState.spanContext.targetHeight); }
// The origin is added to rectangle and sprite coordinates when they are drawn, so a change affects
// later draws only.
void builtinRendSetOffset(CallRecord* r) { originSet(callArgInteger(0, r), callArgInteger(1, r)); }
void builtinRendGetOffset(CallRecord* r) {
    writeOut(r, 0, renderState.originX);
    writeOut(r, 1, renderState.originY);
}
void builtinRendSetSkip(CallRecord* r) { skipSet(callArgInteger(0, r)); }
void builtinRendGetViewport(CallRecord* r) {
    // One copy of the rectangle is taken first, so the four values written belong to the same
    // viewport. They go out as left, top, right, bottom; right and bottom are exclusive, as the
    // rectangle code treats x0 >= x1 as empty.
    Rect v = viewportGet();
    writeOut(r, 0, v.x0);
    writeOut(r, 1, v.y0);
    writeOut(r, 2, v.x1);
    writeOut(r, 3, v.y1);
}
// The record serves only for the result here: paletteSet receives null whatever the script passes.
void builtinRendSetPalette(CallRecord* r) { callResultInstance(r, textureHandle(paletteSet(nullptr))); }
void builtinRendGetPalette(CallRecord* r) { callResultInstance(r, textureHandle(paletteGet())); }
// Fills through the target view alone: neither the origin nor the viewport is handed over, unlike
// rectFill, which applies both. The colour's bits are kept as they are; only the type changes to
// unsigned.
void builtinRendClear(CallRecord* r) { targetFill(renderState.spanContext.currentTarget, uint32_t(callArgInteger(0, r))); }

// ---- brushes ----

void builtinNewBrush(CallRecord* r) {
    // A new brush starts as a clone of the current one, not from defaults, so its settings depend
    // on what is selected at the time. The clone is not selected; a script does that with
    // rendSetBrush.
    Brush* brush = brushClone(brushCurrent());
    callResultInstance(r, engineObjectKeep(brush, brush->handle));
}
void builtinRendSetBrush(CallRecord* r) { brushSelect(callArgBrush(0, r)); }
void builtinRendBrushCopy(CallRecord* r) {
    // Only the destination is checked here. The source is passed on as decoded, so brushCopy has
    // to deal with whatever callArgBrush gives for it.
    if (Brush* dest = callArgBrush(0, r)) brushCopy(dest, callArgBrush(1, r));
}
void builtinRendBrushAppend(CallRecord* r) { brushAppend(callArgIndex(0, r)); }
void builtinRendBrushNest(CallRecord* r) { brushNest(callArgIndex(0, r)); }
void builtinRendBrushBack(CallRecord*) { brushBack(); }
void builtinRendSetPass(CallRecord* r) { brushSetPass(callArgIndex(0, r)); }
void builtinRendSetBlending(CallRecord* r) {
    // The keyword is looked up in the table of blend modes; the test, renderer, sampler and mapper
    // setters do the same with their own tables. A new mode therefore belongs in the brush's
    // table, and this code stays as it is.
    brushSetBlending(callArgKeyword(0, r, brushBlendModes));
}
void builtinRendSetTest(CallRecord* r) { brushSetTest(callArgKeyword(0, r, brushTests)); }
void builtinRendSetTestRenderer(CallRecord* r) {
    // Uses the same keyword table as rendSetRenderer, so a renderer name added there is accepted
    // for the test as well.
    brushSetTestRenderer(callArgKeyword(0, r, brushRenderers));
}
void builtinRendSetRenderer(CallRecord* r) {
    brushSetRenderer(callArgKeyword(0, r, brushRenderers));
}
void builtinRendSetSampler(CallRecord* r) {
    brushSetSampler(callArgKeyword(0, r, brushSamplers));
}
void builtinRendSetMapper(CallRecord* r) { brushSetMapper(callArgKeyword(0, r, brushMappers)); }
// The script gives the atom first and the integer second, while brushSetWrite takes them the other
// way round.
void builtinRendSetWrite(CallRecord* r) { brushSetWrite(callArgInteger(1, r), callArgAtom(0, r)); }
// Sets the brush's texture, not a pass's. The sprite builtins fall back on the root's texture only
// when pass 0 has no live bitmap.
void builtinRendSetTexture(CallRecord* r) { callResultInstance(r, textureHandle(brushSetTexture(callArgTexture(0, r)))); }
void builtinRendSetTestTexture(CallRecord* r) {
    callResultInstance(r, textureHandle(brushSetTestTexture(callArgTexture(0, r))));
}

// ---- passes ----

void builtinRendSetPassColor(CallRecord* r) { passSetColor(callArgIndex(0, r), uint32_t(callArgInteger(1, r))); }
// A negative pass number means pass 0, and one of kMaxPasses (256) or more is ignored. The offset
// is a position in the target, where the top-left pixel of the texture or frame goes.
void builtinRendSetPassOffset(CallRecord* r) { passSetOffset(callArgIndex(0, r), callArgInteger(1, r), callArgInteger(2, r)); }
// Frame -1 selects the whole texture instead of one cell of its grid.
void builtinRendSetPassFrame(CallRecord* r) { passSetFrame(callArgIndex(0, r), callArgInteger(1, r)); }
void builtinRendSetPassTexture(CallRecord* r) { passSetTexture(callArgIndex(0, r), callArgTexture(1, r)); }
void builtinRendGetTexturePass(CallRecord* r) {
    // Negative numbers read pass 0, matching what passGet does when a pass is written.
    int32_t n = std::max(callArgIndex(0, r), 0);
    // Reading must not grow the table, so passGet is avoided. A number past the end gives handle
    // 0, which stands for no texture: with 3 passes, asking for 5 yields 0 and the table still
    // holds 3.
    uint32_t handle = n < passCount() ? passLookup(n)->texture : 0;
    callResultInstance(r, textureHandle(textureFromHandle(handle)));
}
void builtinRendClearPass(CallRecord* r) {
    // passGet may grow the table to reach the pass, so clearing a pass not used before creates it.
    // It returns null for 256 and above, hence the test.
    if (Pass* pass = passGet(callArgIndex(0, r))) passClear(pass);
}

// ---- rectangles and sprites ----

// Pass 0's texture or the current brush root's; the sprite entries draw
// nothing without one.
bool spriteSourceExists() {
    // Must look in the same order and by the same conditions as spriteBitmap in the rectangle
    // code, or the windowed sprite builtins would draw in cases where the plain ones do not.
    // passLookup leaves the table as it is.
    if (passTextureBitmap(passLookup(0))) return true;
    Texture* t = textureFromHandle(brushCurrent()->root.texture);
    // A texture without pixels counts as none.
    return t && t->bitmap.pixels;
}

void builtinRendBlit(CallRecord* r) {
    // The fifth argument is optional: an array with the three vertex indices that interpolating
    // and per-vertex sources use.
    IntSpan c = callArgIntegersData(4, r);
    // The indices are taken all together or not at all. An array of two values, say 7 and 8, is
    // ignored and 0, 1, 2 are used; values past the third are not read.
    bool given = c.data && c.count >= 3;
    brushDrawRect(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), given ? c.data[0] : 0, given ? c.data[1] : 1,
                  given ? c.data[2] : 2);
}
void builtinRendSprite(CallRecord* r) { spriteDrawWhole(callArgInteger(0, r), callArgInteger(1, r)); }
void builtinRendSpriteSub(CallRecord* r) {
    // Arguments 2 to 5 are the window's near and far corners in the texture, not a corner and a
    // size. With x = 100, sx = 8 and w = 24, the rectangle runs from 100 to 100 + 24 - 8 = 116, so
    // 16 pixels are drawn.
    if (spriteSourceExists())
        brushDrawSprite(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r), callArgInteger(5, r), -1);
}
// spriteDrawFrame takes the size from the frame grid and draws the whole texture when there is no
// grid.
void builtinRendSpriteFrame(CallRecord* r) { spriteDrawFrame(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r)); }
void builtinRendSpriteFrameSub(CallRecord* r) {
    // The window and frame go through as given: unlike spriteDrawFrame, this path does not consult
    // the frame count or frame size.
    if (spriteSourceExists())
        brushDrawSprite(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r), callArgInteger(5, r),
                        callArgInteger(6, r));
}
void builtinRendSetTextureFormat(CallRecord* r) {
    // The grid is stored in the texture's own bitmap, so it holds for every later use of that
    // texture, whichever pass or brush reads it.
    if (Texture* t = callArgTexture(0, r)) bitmapSetFrameGrid(&t->bitmap, callArgInteger(1, r), callArgInteger(2, r), 0, 0);
}

// ---- colour arithmetic ----

void builtinRendColor(CallRecord* r) {
    // Unsigned before shifting, so that an alpha of 128 or more can reach the top bit without
    // signed overflow.
    uint32_t red = uint32_t(callArgInteger(0, r)), green = uint32_t(callArgInteger(1, r)), blue = uint32_t(callArgInteger(2, r));
    uint32_t alpha = uint32_t(callArgInteger(3, r));
    // Packs alpha, red, green, blue from the top byte down. Alpha 255, red 16, green 32 and blue
    // 48 give 0xFF102030, which the script sees as -15720400. Nothing is masked, so a channel
    // keeps to its own byte only within 0 to 255.
    callResultInteger(r, int32_t((((alpha << 8) | red) << 8 | green) << 8 | blue));
}
// A colour with high alpha is a negative integer, and the shift may bring in copies of the sign
// bit; the mask removes them. For 0xFF102030 this gives 0x10, or 16.
void builtinRendColorR(CallRecord* r) { callResultInteger(r, (callArgInteger(0, r) >> 16) & 255); }
void builtinRendColorG(CallRecord* r) { callResultInteger(r, (callArgInteger(0, r) >> 8) & 255); }
void builtinRendColorB(CallRecord* r) { callResultInteger(r, callArgInteger(0, r) & 255); }
// Shifting as unsigned fills with zeros, so no mask is needed: 0xFF102030 gives 255 rather than
// -1.
void builtinRendColorA(CallRecord* r) { callResultInteger(r, int32_t(uint32_t(callArgInteger(0, r)) >> 24)); }
void builtinRendColorVector(CallRecord* r) {
    Vector4 v = callArgVector(0, r);
    // Components are on the 0 to 255 scale already and are not multiplied. Clamping keeps each
    // within one byte, so 300 becomes 255, -5 becomes 0, and neither disturbs the channel beside
    // it.
    auto c = [](float f) { return uint32_t(std::clamp(floatToInt(double(f)), 0, 255)); };
    // x, y, z are red, green, blue and w is alpha, so (16, 32, 48, 255) packs to the same
    // 0xFF102030 as rendColor.
    callResultInteger(r, int32_t(c(v.w) << 24 | c(v.x) << 16 | c(v.y) << 8 | c(v.z)));
}
// Depth as 16.16 fixed point, the format of a vertex position's z: 1.5 becomes 98304.
void builtinRendColorDepth(CallRecord* r) { callResultInteger(r, floatToInt(double(callArgFloat(0, r)) * 65536.0)); }
// The inverse of rendColorDepth: 98304 gives 1.5. A float has 24 significant bits, so integers
// beyond 16777216 in size may be rounded; the scaling by a power of two adds no further error.
void builtinRendDepthColor(CallRecord* r) { callResultFloat(r, float(callArgInteger(0, r)) * (1.0f / 65536.0f)); }

// The colour arithmetic on arrays and the scanline names do nothing by
// design: they are bound to the registry's builtinNothing.
const ExportBuiltin rendBuiltinRows[] = {
    {"new:area", builtinNewArea, 0, "n>R"},
    {"new:brush", builtinNewBrush, 0, ">B"},
    {"new:font", builtinNewFont, 1, ".t.>T"},
    {"rendAreaClear", builtinRendAreaClear, 1, "R"},
    {"rendAreaFill", builtinRendAreaFill, 1, "R"},
    {"rendBlit", builtinRendBlit, 4, "nnnn."},
    {"rendBrowseTextureLibrary", builtinRendBrowseTextureLibrary, 1, "aT>T"},
    {"rendBrushAppend", builtinRendBrushAppend, 0, "n"},
    {"rendBrushBack", builtinRendBrushBack},
    {"rendBrushCopy", builtinRendBrushCopy, 1, "BB"},
    {"rendBrushNest", builtinRendBrushNest, 0, "n"},
    {"rendClear", builtinRendClear, 1, "c"},
    {"rendClearCoords", builtinRendClearCoords},
    {"rendClearPass", builtinRendClearPass, 0, "n"},
    {"rendClip", builtinRendClip, 2, "&&&&"},
    {"rendColor", builtinRendColor, 3, "nnnn"},
    {"rendColorA", builtinRendColorA, 1, "c"},
    {"rendColorAdd", builtinNothing},
    {"rendColorAlpha", builtinNothing},
    {"rendColorB", builtinRendColorB, 1, "c"},
    {"rendColorBlend", builtinNothing},
    {"rendColorBlendArray", builtinNothing},
    {"rendColorBlendFill", builtinNothing},
    {"rendColorDepth", builtinRendColorDepth, 1, "n"},
    {"rendColorG", builtinRendColorG, 1, "c"},
    {"rendColorMax", builtinNothing},
    {"rendColorMin", builtinNothing},
    {"rendColorMix", builtinNothing},
    {"rendColorMixArray", builtinNothing},
    {"rendColorMul", builtinNothing},
    {"rendColorPalette", builtinNothing},
    {"rendColorPaletteArray", builtinNothing},
    {"rendColorR", builtinRendColorR, 1, "c"},
    {"rendColorRamp", builtinNothing},
    {"rendColorSub", builtinNothing},
    {"rendColorVector", builtinRendColorVector, 1, "v"},
    {"rendDepthColor", builtinRendDepthColor, 1, "n"},
    {"rendFill", builtinRendFill, 4, "nnnnc"},
    {"rendFreeTextureLibrary", builtinRendFreeTextureLibrary, 1, "a"},
    {"rendGetOffset", builtinRendGetOffset, 1, "&&"},
    {"rendGetPalette", builtinRendGetPalette, 0, ">T"},
    {"rendGetTarget", builtinRendGetTarget, 0, ">T"},
    {"rendGetTestTarget", builtinRendGetTestTarget, 0, ">T"},
    {"rendGetTextX", builtinRendGetTextX, 1, "t"},
    {"rendGetTextY", builtinRendGetTextY},
    {"rendGetTexture", builtinRendGetTexture, 0, "aa>T"},
    {"rendGetTexturePass", builtinRendGetTexturePass, 0, "n>T"},
    {"rendGetViewport", builtinRendGetViewport, 1, "&&&&"},
    {"rendGetX", builtinRendGetX},
    {"rendGetY", builtinRendGetY},
    {"rendInit", builtinRendInit},
    {"rendLine", builtinRendLine, 4, "nnnncc"},
    {"rendLineFloat", builtinRendLineFloat, 4, "nnnncc"},
    {"rendLineIndex", builtinRendLineIndex, 2, "nn"},
    {"rendLineStripIndex", builtinRendLineStripIndex, 2, "n."},
    {"rendLineWidth", builtinRendLineWidth, 5, "nnnncnn"},
    {"rendLinesIndex", builtinRendLinesIndex, 2, "n."},
    {"rendLoadTextureLibrary", builtinRendLoadTextureLibrary, 1, "a"},
    {"rendParticleSelect", builtinRendParticleSelect, 0, "n."},
    {"rendParticles", builtinRendParticles, 3, "n..."},
    {"rendParticlesFast", builtinRendParticlesFast, 4, "n..."},
    {"rendPolygon", builtinRendPolygon, 3, "n.c"},
    {"rendReset", builtinRendReset},
    {"rendSaveTextureLibrary", builtinRendSaveTextureLibrary, 2, "aaa"},
    {"rendScanline", builtinNothing},
    {"rendScanlineColor", builtinNothing},
    {"rendScanlineRamp", builtinNothing},
    {"rendSet", builtinRendSet},
    {"rendSetArea", builtinRendSetArea, 0, "R"},
    {"rendSetBlending", builtinRendSetBlending, 0, "a"},
    {"rendSetBrush", builtinRendSetBrush, 0, "B"},
    {"rendSetColor", builtinRendSetColor, 1},
    {"rendSetCoords", builtinRendSetCoords, 1},
    {"rendSetMapper", builtinRendSetMapper, 0, "a"},
    {"rendSetOffset", builtinRendSetOffset, 2, "nn"},
    {"rendSetPalette", builtinRendSetPalette, 0, ">T"},
    {"rendSetPass", builtinRendSetPass, 0, "n"},
    {"rendSetPassColor", builtinRendSetPassColor, 2, "nc"},
    {"rendSetPassColors", builtinRendSetPassColors, 2, "n."},
    {"rendSetPassFrame", builtinRendSetPassFrame, 0, "nn"},
    {"rendSetPassOffset", builtinRendSetPassOffset, 3, "nnn"},
    {"rendSetPassParams", builtinRendSetPassParams, 2, "n..."},
    {"rendSetPassTexture", builtinRendSetPassTexture, 0, "nT"},
    {"rendSetRenderer", builtinRendSetRenderer, 0, "a"},
    {"rendSetSampler", builtinRendSetSampler, 0, "a"},
    {"rendSetShape", builtinRendSetShape, 0, "a."},
    {"rendSetSkip", builtinRendSetSkip, 0, "n"},
    {"rendSetTarget", builtinRendSetTarget, 0, "T>T"},
    {"rendSetTest", builtinRendSetTest, 0, "a"},
    {"rendSetTestRenderer", builtinRendSetTestRenderer, 0, "a"},
    {"rendSetTestTarget", builtinRendSetTestTarget, 0, "T>T"},
    {"rendSetTestTexture", builtinRendSetTestTexture, 0, "T>T"},
    {"rendSetTextAlignment", builtinRendSetTextAlignment, 0, "a"},
    {"rendSetTextFont", builtinRendSetTextFont},
    {"rendSetTextSpacing", builtinRendSetTextSpacing, 0, "nnn"},
    {"rendSetTexture", builtinRendSetTexture, 0, "T>T"},
    {"rendSetTextureFormat", builtinRendSetTextureFormat, 3, "Tnn"},
    {"rendSetViewport", builtinRendSetViewport, 0, "nnnn"},
    {"rendSetWrite", builtinRendSetWrite, 0, "a."},
    {"rendSprite", builtinRendSprite, 2, "nn"},
    {"rendSpriteFrame", builtinRendSpriteFrame, 3, "nnn"},
    {"rendSpriteFrameSub", builtinRendSpriteFrameSub, 7, "nnnnnnn"},
    {"rendSpriteSub", builtinRendSpriteSub, 6, "nnnnnn"},
    {"rendText", builtinRendText, 3, "nnt"},
    {"rendTextRect", builtinRendTextRect, 5, "nnnnt"},
    {"rendTextRectLen", builtinRendTextRectLen, 6, "nnnnt&"},
    {"rendTriangle", builtinRendTriangle, 2, "..."},
    {"rendTriangleABC", builtinRendTriangleABC, 3, "...."},
    {"rendTriangleFloat", builtinRendTriangleFloat, 2, "..."},
    {"rendTriangleIndex", builtinRendTriangleIndex, 3, "nnn"},
    {"rendTriangleStripIndex", builtinRendTriangleStripIndex, 2, "n.."},
    {"rendTriangleStripRange", builtinRendTriangleStripRange, 2, "nn"},
    {"rendTriangleVector", builtinRendTriangleVector, 1, ".."},
    {"rendTriangles", builtinRendTriangles, 3, "n...n"},
    {"rendTrianglesABC", builtinRendTrianglesABC, 4, "n....n"},
    {"rendTrianglesFloat", builtinRendTrianglesFloat, 3, "n...n"},
    {"rendTrianglesIndex", builtinRendTrianglesIndex, 2, "n.."},
    {"rendTrianglesRange", builtinRendTrianglesRange, 2, "nn"},
    {"rendTrianglesVector", builtinRendTrianglesVector, 2, "n..n"},
};

}  // namespace

// Built from the rows above, which have static storage and so last as long as the program. The
// rows stand in byte order of their names, capitals before small letters, as with rendLineWidth
// before rendLinesIndex; a new row should keep that order.
const BuiltinTable rendBuiltins = rendBuiltinRows;
