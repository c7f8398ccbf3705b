#include "render/rend_builtins.h"

#include <algorithm>
#include <cstring>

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
#include "script/call_record.h"
#include "script/builtin_registry.h"
#include "script/hooks.h"

namespace {

void writeOut(const CallRecord* r, int32_t i, int32_t value) {
    if (int32_t* cell = callArgIntegerOut(i, r)) *cell = value;
}

// ---- render state and targets ----

void rendReset(CallRecord*) {
    renderStateReset();
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
}
void rendSet(CallRecord*) { renderStateReset(); }
void rendSetTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderSetTarget(callArgTexture(0, r)))); }
void rendGetTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderGetTarget())); }
void rendSetTestTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderSetTestTarget(callArgTexture(0, r)))); }
void rendGetTestTarget(CallRecord* r) { callResultInstance(r, textureHandle(renderGetTestTarget())); }
void rendGetX(CallRecord* r) { callResultInteger(r, renderState.spanContext.targetWidth); }
void rendGetY(CallRecord* r) { callResultInteger(r, renderState.spanContext.targetHeight); }
void rendSetOffset(CallRecord* r) { originSet(callArgInteger(0, r), callArgInteger(1, r)); }
void rendGetOffset(CallRecord* r) {
    writeOut(r, 0, renderState.originX);
    writeOut(r, 1, renderState.originY);
}
void rendSetSkip(CallRecord* r) { skipSet(callArgInteger(0, r)); }
void rendGetViewport(CallRecord* r) {
    Rect v = viewportGet();
    writeOut(r, 0, v.x0);
    writeOut(r, 1, v.y0);
    writeOut(r, 2, v.x1);
    writeOut(r, 3, v.y1);
}
void rendSetPalette(CallRecord* r) { callResultInstance(r, textureHandle(paletteSet(nullptr))); }
void rendGetPalette(CallRecord* r) { callResultInstance(r, textureHandle(paletteGet())); }
void rendClear(CallRecord* r) { targetFill(renderState.spanContext.currentTarget, uint32_t(callArgInteger(0, r))); }

// ---- brushes ----

void newBrush(CallRecord* r) { callResultInstance(r, brushClone(brushCurrent())->handle); }
void rendSetBrush(CallRecord* r) { brushSelect(callArgBrush(0, r)); }
void rendBrushCopy(CallRecord* r) {
    if (Brush* dest = callArgBrush(0, r)) brushCopy(dest, callArgBrush(1, r));
}
void rendBrushAppend(CallRecord* r) { brushAppend(callArgIndex(0, r)); }
void rendBrushNest(CallRecord* r) { brushNest(callArgIndex(0, r)); }
void rendBrushBack(CallRecord*) { brushBack(); }
void rendSetPass(CallRecord* r) { brushSetPass(callArgIndex(0, r)); }
void rendSetBlending(CallRecord* r) { brushSetBlending(callArgAtom(0, r)); }
void rendSetTest(CallRecord* r) { brushSetTest(callArgAtom(0, r)); }
void rendSetTestRenderer(CallRecord* r) { brushSetTestRenderer(callArgAtom(0, r)); }
void rendSetRenderer(CallRecord* r) { brushSetRenderer(callArgAtom(0, r)); }
void rendSetSampler(CallRecord* r) { brushSetSampler(callArgAtom(0, r)); }
void rendSetMapper(CallRecord* r) { brushSetMapper(callArgAtom(0, r)); }
void rendSetWrite(CallRecord* r) { brushSetWrite(callArgInteger(1, r), callArgAtom(0, r)); }
void rendSetTexture(CallRecord* r) { callResultInstance(r, textureHandle(brushSetTexture(callArgTexture(0, r)))); }
void rendSetTestTexture(CallRecord* r) {
    callResultInstance(r, textureHandle(brushSetTestTexture(callArgTexture(0, r))));
}

// ---- passes ----

void rendSetPassColor(CallRecord* r) { passSetColor(callArgIndex(0, r), uint32_t(callArgInteger(1, r))); }
void rendSetPassOffset(CallRecord* r) { passSetOffset(callArgIndex(0, r), callArgInteger(1, r), callArgInteger(2, r)); }
void rendSetPassFrame(CallRecord* r) { passSetFrame(callArgIndex(0, r), callArgInteger(1, r)); }
void rendSetPassTexture(CallRecord* r) { passSetTexture(callArgIndex(0, r), callArgTexture(1, r)); }
void rendGetTexturePass(CallRecord* r) {
    int32_t n = std::max(callArgIndex(0, r), 0);
    uint32_t handle = n < passCount() ? passLookup(n)->texture : 0;
    callResultInstance(r, textureHandle(textureFromHandle(handle)));
}
void rendClearPass(CallRecord* r) {
    if (Pass* pass = passGet(callArgIndex(0, r))) passClear(pass);
}

// ---- rectangles and sprites ----

// Pass 0's texture or the current brush root's; the sprite entries draw
// nothing without one.
bool spriteSourceExists() {
    if (passTextureBitmap(passLookup(0))) return true;
    Texture* t = textureFromHandle(brushCurrent()->root.texture);
    return t && t->bitmap.pixels;
}

void rendBlit(CallRecord* r) {
    IntSpan c = callArgIntegersData(4, r);
    bool given = c.data && c.count >= 3;
    brushDrawRect(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), given ? c.data[0] : 0, given ? c.data[1] : 1,
                  given ? c.data[2] : 2);
}
void rendSprite(CallRecord* r) { spriteDrawWhole(callArgInteger(0, r), callArgInteger(1, r)); }
void rendSpriteSub(CallRecord* r) {
    if (spriteSourceExists())
        brushDrawSprite(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r), callArgInteger(5, r), -1);
}
void rendSpriteFrame(CallRecord* r) { spriteDrawFrame(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r)); }
void rendSpriteFrameSub(CallRecord* r) {
    if (spriteSourceExists())
        brushDrawSprite(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r), callArgInteger(4, r), callArgInteger(5, r),
                        callArgInteger(6, r));
}
void rendSetTextureFormat(CallRecord* r) {
    if (Texture* t = callArgTexture(0, r)) bitmapSetFrameGrid(&t->bitmap, callArgInteger(1, r), callArgInteger(2, r), 0, 0);
}

// ---- colour arithmetic ----

void rendColor(CallRecord* r) {
    uint32_t red = uint32_t(callArgInteger(0, r)), green = uint32_t(callArgInteger(1, r)), blue = uint32_t(callArgInteger(2, r));
    uint32_t alpha = uint32_t(callArgInteger(3, r));
    callResultInteger(r, int32_t((((alpha << 8) | red) << 8 | green) << 8 | blue));
}
void rendColorR(CallRecord* r) { callResultInteger(r, (callArgInteger(0, r) >> 16) & 255); }
void rendColorG(CallRecord* r) { callResultInteger(r, (callArgInteger(0, r) >> 8) & 255); }
void rendColorB(CallRecord* r) { callResultInteger(r, callArgInteger(0, r) & 255); }
void rendColorA(CallRecord* r) { callResultInteger(r, int32_t(uint32_t(callArgInteger(0, r)) >> 24)); }
void rendColorVector(CallRecord* r) {
    Vector4 v = callArgVector(0, r);
    auto c = [](float f) { return uint32_t(std::clamp(floatToInt(double(f)), 0, 255)); };
    callResultInteger(r, int32_t(c(v.w) << 24 | c(v.x) << 16 | c(v.y) << 8 | c(v.z)));
}
void rendColorDepth(CallRecord* r) { callResultInteger(r, floatToInt(double(callArgFloat(0, r)) * 65536.0)); }
void rendDepthColor(CallRecord* r) { callResultFloat(r, float(callArgInteger(0, r)) * (1.0f / 65536.0f)); }

struct RendBuiltin {
    const char* name;
    BuiltinHandler handler;
};

// The colour arithmetic on arrays and the scanline names do nothing by
// design: they are bound to the registry's builtinNothing.
const RendBuiltin rendBuiltins[] = {
    {"new:area", builtinNewArea},
    {"new:brush", newBrush},
    {"new:font", builtinNewFont},
    {"rendAreaClear", builtinRendAreaClear},
    {"rendAreaFill", builtinRendAreaFill},
    {"rendBlit", rendBlit},
    {"rendBrowseTextureLibrary", builtinRendBrowseTextureLibrary},
    {"rendBrushAppend", rendBrushAppend},
    {"rendBrushBack", rendBrushBack},
    {"rendBrushCopy", rendBrushCopy},
    {"rendBrushNest", rendBrushNest},
    {"rendClear", rendClear},
    {"rendClearCoords", builtinRendClearCoords},
    {"rendClearPass", rendClearPass},
    {"rendClip", builtinRendClip},
    {"rendColor", rendColor},
    {"rendColorA", rendColorA},
    {"rendColorAdd", builtinNothing},
    {"rendColorAlpha", builtinNothing},
    {"rendColorB", rendColorB},
    {"rendColorBlend", builtinNothing},
    {"rendColorBlendArray", builtinNothing},
    {"rendColorBlendFill", builtinNothing},
    {"rendColorDepth", rendColorDepth},
    {"rendColorG", rendColorG},
    {"rendColorMax", builtinNothing},
    {"rendColorMin", builtinNothing},
    {"rendColorMix", builtinNothing},
    {"rendColorMixArray", builtinNothing},
    {"rendColorMul", builtinNothing},
    {"rendColorPalette", builtinNothing},
    {"rendColorPaletteArray", builtinNothing},
    {"rendColorR", rendColorR},
    {"rendColorRamp", builtinNothing},
    {"rendColorSub", builtinNothing},
    {"rendColorVector", rendColorVector},
    {"rendDepthColor", rendDepthColor},
    {"rendFill", builtinRendFill},
    {"rendFreeTextureLibrary", builtinRendFreeTextureLibrary},
    {"rendGetOffset", rendGetOffset},
    {"rendGetPalette", rendGetPalette},
    {"rendGetTarget", rendGetTarget},
    {"rendGetTestTarget", rendGetTestTarget},
    {"rendGetTextX", builtinRendGetTextX},
    {"rendGetTextY", builtinRendGetTextY},
    {"rendGetTexture", builtinRendGetTexture},
    {"rendGetTexturePass", rendGetTexturePass},
    {"rendGetViewport", rendGetViewport},
    {"rendGetX", rendGetX},
    {"rendGetY", rendGetY},
    {"rendInit", builtinRendInit},
    {"rendLine", builtinRendLine},
    {"rendLineFloat", builtinRendLineFloat},
    {"rendLineIndex", builtinRendLineIndex},
    {"rendLineStripIndex", builtinRendLineStripIndex},
    {"rendLineWidth", builtinRendLineWidth},
    {"rendLinesIndex", builtinRendLinesIndex},
    {"rendLoadTextureLibrary", builtinRendLoadTextureLibrary},
    {"rendParticleSelect", builtinRendParticleSelect},
    {"rendParticles", builtinRendParticles},
    {"rendParticlesFast", builtinRendParticlesFast},
    {"rendPolygon", builtinRendPolygon},
    {"rendReset", rendReset},
    {"rendSaveTextureLibrary", builtinRendSaveTextureLibrary},
    {"rendScanline", builtinNothing},
    {"rendScanlineColor", builtinNothing},
    {"rendScanlineRamp", builtinNothing},
    {"rendSet", rendSet},
    {"rendSetArea", builtinRendSetArea},
    {"rendSetBlending", rendSetBlending},
    {"rendSetBrush", rendSetBrush},
    {"rendSetColor", builtinRendSetColor},
    {"rendSetCoords", builtinRendSetCoords},
    {"rendSetMapper", rendSetMapper},
    {"rendSetOffset", rendSetOffset},
    {"rendSetPalette", rendSetPalette},
    {"rendSetPass", rendSetPass},
    {"rendSetPassColor", rendSetPassColor},
    {"rendSetPassColors", builtinRendSetPassColors},
    {"rendSetPassFrame", rendSetPassFrame},
    {"rendSetPassOffset", rendSetPassOffset},
    {"rendSetPassParams", builtinRendSetPassParams},
    {"rendSetPassTexture", rendSetPassTexture},
    {"rendSetRenderer", rendSetRenderer},
    {"rendSetSampler", rendSetSampler},
    {"rendSetShape", builtinRendSetShape},
    {"rendSetSkip", rendSetSkip},
    {"rendSetTarget", rendSetTarget},
    {"rendSetTest", rendSetTest},
    {"rendSetTestRenderer", rendSetTestRenderer},
    {"rendSetTestTarget", rendSetTestTarget},
    {"rendSetTestTexture", rendSetTestTexture},
    {"rendSetTextAlignment", builtinRendSetTextAlignment},
    {"rendSetTextFont", builtinRendSetTextFont},
    {"rendSetTextSpacing", builtinRendSetTextSpacing},
    {"rendSetTexture", rendSetTexture},
    {"rendSetTextureFormat", rendSetTextureFormat},
    {"rendSetViewport", builtinRendSetViewport},
    {"rendSetWrite", rendSetWrite},
    {"rendSprite", rendSprite},
    {"rendSpriteFrame", rendSpriteFrame},
    {"rendSpriteFrameSub", rendSpriteFrameSub},
    {"rendSpriteSub", rendSpriteSub},
    {"rendText", builtinRendText},
    {"rendTextRect", builtinRendTextRect},
    {"rendTextRectLen", builtinRendTextRectLen},
    {"rendTriangle", builtinRendTriangle},
    {"rendTriangleABC", builtinRendTriangleABC},
    {"rendTriangleFloat", builtinRendTriangleFloat},
    {"rendTriangleIndex", builtinRendTriangleIndex},
    {"rendTriangleStripIndex", builtinRendTriangleStripIndex},
    {"rendTriangleStripRange", builtinRendTriangleStripRange},
    {"rendTriangleVector", builtinRendTriangleVector},
    {"rendTriangles", builtinRendTriangles},
    {"rendTrianglesABC", builtinRendTrianglesABC},
    {"rendTrianglesFloat", builtinRendTrianglesFloat},
    {"rendTrianglesIndex", builtinRendTrianglesIndex},
    {"rendTrianglesRange", builtinRendTrianglesRange},
    {"rendTrianglesVector", builtinRendTrianglesVector},
};

BuiltinHandler rendBuiltin(const char* name) {
    for (const RendBuiltin& b : rendBuiltins)
        if (strcmp(b.name, name) == 0) return b.handler;
    return nullptr;
}

const ScriptProvider rendProvider = {"render", rendBuiltin, nullptr};

}  // namespace

void rendBuiltinsInstall() {
    scriptProviderAdd(&rendProvider);
}
