/*
 * Gathers the game objects' built-in tables, kind rows and hooks into the one record
 * objectsExports. The tables themselves come from the other object sources; here they are put in
 * order, and fillHooks points the script engine at the native object and factory handle functions.
 */
#include "objects/objects_install.h"

#include "objects/actor_class.h"
#include "objects/animation.h"
#include "objects/animation_class.h"
#include "objects/animator_class.h"
#include "objects/collision_builtins.h"
#include "objects/console_class.h"
#include "objects/facelist_draw.h"
#include "objects/factories.h"
#include "objects/factory_handles.h"
#include "objects/fx.h"
#include "objects/fx_class.h"
#include "objects/layer.h"
#include "objects/layer_class.h"
#include "objects/matrix_class.h"
#include "objects/native_classes.h"
#include "objects/physics.h"
#include "objects/physics_class.h"
#include "objects/puppet.h"
#include "objects/puppet_class.h"
#include "objects/puppet_render.h"
#include "objects/sprite.h"
#include "objects/sprite_class.h"
#include "objects/text_console.h"
#include "script/engine_kinds.h"

namespace {

// Where two tables answer one name, the earlier row wins.
const BuiltinTable builtins[] = {
    matrixBuiltinTable, animationBuiltinTable, puppetBuiltinTable, consoleBuiltinTable,
    spriteBuiltinTable, layerBuiltinTable,     collisionBuiltinTable, fxBuiltinTable,
    factoryBuiltinTable, physicsBuiltinTable,  facelistBuiltinTable,
};

// Sprite and puppet take more than one row, because their methods come from several sources. For
// each of them one row carries the operations and the others pass null and add a method table.
// Keep it at one row with operations per kind.
const ExportKind kinds[] = {
    {kindMatrix, nullptr, matrixMethodTable},
    {kindMenu, nullptr, menuMethodTable},
    {kindProp, nullptr, propMethodTable},
    {kindAnimation, &animationKindOps, animationMethodTable},
    {kindAnimator, nullptr, animatorMethodTable},
    {kindPuppet, &puppetKindOps, puppetMethodTable},
    {kindConsole, nullptr, consoleMethodTable},
    {kindTexture, nullptr, textureSpriteMethodTable},
    {kindSprite, &spriteKindOps, spriteMethodTable},
    {kindLayer, &layerKindOps, layerMethodTable},
    {kindSprite, nullptr, spriteFxMethodTable},
    {kindFx, &fxKindOps, fxMethodTable},
    {kindFactoryHandle, &factoryHandleKindOps, factoryMethodTable},
    {kindSprite, nullptr, spriteActorMethodTable},
    {kindSprite, nullptr, spritePhysicsMethodTable},
    {kindPhysics, &physicsKindOps, physicsMethodTable},
    {kindPuppet, nullptr, puppetRenderMethodTable},
};

// Nothing here calls this; the record below carries its address, so the hooks stay unset until
// whoever installs the record runs it.
void fillHooks() {
    registerChannelTypes();
    scriptHooks.factoryHandleFind = factoryHandleLookup;
    scriptHooks.nativeObjectCreate = nativeObjectCreate;
    scriptHooks.nativeNameKnown = nativeNameKnown;
    textConsoleInstall();
}

}  // namespace

// Filled by position: name, built-ins, kinds, then the hook function.
const ScriptExports objectsExports = {"game objects", builtins, kinds, fillHooks};
