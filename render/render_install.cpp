/*
 * Gathers the renderer's built-in tables, its three engine kinds and its keyword checks into one
 * constant record, which renderInstall hands to the script engine in a single call. The engine
 * kinds reach the renderer through small adapters that cast an untyped object pointer back to its
 * real type, so an operations table must stay paired with the kind whose objects it casts.
 */
#include "render/render_install.h"

#include "render/area.h"
#include "render/brush.h"
#include "render/rend_builtins.h"
#include "render/texture.h"
#include "render/texture_class.h"
#include "script/engine_kinds.h"
#include "script/name_args.h"

namespace {

void textureRelease(void* object) { textureDropPixels(static_cast<Texture*>(object)); }
Atom textureName(void* object) { return static_cast<Texture*>(object)->name; }

void brushDestroy(void* object) { brushFree(static_cast<Brush*>(object)); }

void areaDestroy(void* object) { areaFree(static_cast<Area*>(object)); }

// Textures fill the release and name slots, brushes and areas only destroy; slots not named keep
// their defaults.
const EngineKindOps textureOps = {.release = textureRelease, .name = textureName};
const EngineKindOps brushOps = {.destroy = brushDestroy};
const EngineKindOps areaOps = {.destroy = areaDestroy};

const BuiltinTable builtins[] = {rendBuiltins, textureBuiltins};

const ExportKind kinds[] = {
    {kindTexture, &textureOps, textureMethods},
    {kindBrush, &brushOps, {}},
    {kindArea, &areaOps, {}},
};

// The keyword arguments of the brush setters, checked where the game is bound.
const NameArgRow keywordArgs[] = {
    {"rendSetBlending", 0, brushBlendModes.what, brushBlendModes.words},
    {"rendSetTest", 0, brushTests.what, brushTests.words},
    {"rendSetTestRenderer", 0, brushRenderers.what, brushRenderers.words},
    {"rendSetRenderer", 0, brushRenderers.what, brushRenderers.words},
    {"rendSetSampler", 0, brushSamplers.what, brushSamplers.words},
    {"rendSetMapper", 0, brushMappers.what, brushMappers.words},
};

void renderFillHooks() { nameArgsAdd(keywordArgs); }

}  // namespace

const ScriptExports renderExports = {"render", builtins, kinds, renderFillHooks};

void renderInstall() { scriptExportsInstall(&renderExports); }
