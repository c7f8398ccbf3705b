#include "render/render_install.h"

#include "render/area.h"
#include "render/brush.h"
#include "render/font.h"
#include "render/rend_builtins.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "render/texture_class.h"
#include "script/engine_kinds.h"

namespace {

void textureRelease(void* object) { textureDropPixels(static_cast<Texture*>(object)); }
Atom textureName(void* object) { return static_cast<Texture*>(object)->name; }

void brushDestroy(void* object) { brushFree(static_cast<Brush*>(object)); }

void areaDestroy(void* object) { areaFree(static_cast<Area*>(object)); }

void builtInFontCreate() { systemFontCreate(); }

}  // namespace

void renderInstall() {
    rendBuiltinsInstall();
    textureClassInstall();
    EngineKindOps textureOps;
    textureOps.release = textureRelease;
    textureOps.name = textureName;
    engineKindSetOps(kindTexture, textureOps);
    EngineKindOps brushOps;
    brushOps.destroy = brushDestroy;
    engineKindSetOps(kindBrush, brushOps);
    EngineKindOps areaOps;
    areaOps.destroy = areaDestroy;
    engineKindSetOps(kindArea, areaOps);
    renderHooks.systemFontCreate = builtInFontCreate;
}
