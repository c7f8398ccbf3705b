#include "render/render_install.h"

#include <cstring>

#include "render/area.h"
#include "render/brush.h"
#include "render/draw_builtins.h"
#include "render/rend_builtins.h"
#include "render/render_state.h"
#include "render/state_builtins.h"
#include "render/text_builtins.h"
#include "render/texture.h"
#include "render/texture_class.h"
#include "render/texture_library_builtins.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"

namespace {

struct RenderBuiltin {
    const char* name;
    BuiltinHandler handler;
};

// The hosted built-ins the renderer answers, by the names scripts call.
const RenderBuiltin renderBuiltins[] = {
    {"rendClearCoords", builtinRendClearCoords},
    {"rendClip", builtinRendClip},
    {"rendFill", builtinRendFill},
    {"rendGetTexture", builtinRendGetTexture},
    {"rendInit", builtinRendInit},
    {"rendSetColor", builtinRendSetColor},
    {"rendSetCoords", builtinRendSetCoords},
    {"rendSetPassColors", builtinRendSetPassColors},
    {"rendSetPassParams", builtinRendSetPassParams},
    {"rendSetShape", builtinRendSetShape},
    {"rendSetViewport", builtinRendSetViewport},
};

BuiltinHandler renderBuiltin(const char* name) {
    for (const RenderBuiltin& b : renderBuiltins)
        if (strcmp(b.name, name) == 0) return b.handler;
    return nullptr;
}

MethodHandler renderMethod(int32_t, const char*) { return nullptr; }

const ScriptProvider renderProvider = {"render", renderBuiltin, renderMethod};

void textureRelease(void* object) { textureDropPixels(static_cast<Texture*>(object)); }
Atom textureName(void* object) { return static_cast<Texture*>(object)->name; }

void brushDestroy(void* object) { brushFree(static_cast<Brush*>(object)); }

void areaDestroy(void* object) {
    areaFree(static_cast<Area*>(object));
}

}  // namespace

void renderInstall() {
    scriptProviderAdd(&renderProvider);
    textureLibraryInstall();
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
    textInstall();
    rendBuiltinsInstall();
}
