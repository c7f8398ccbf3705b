#include "objects/objects_install.h"

#include "objects/actor_class.h"
#include "objects/animation_class.h"
#include "objects/animator_class.h"
#include "objects/collision_builtins.h"
#include "objects/console_class.h"
#include "objects/facelist_draw.h"
#include "objects/factories.h"
#include "objects/fx.h"
#include "objects/layer_class.h"
#include "objects/matrix_class.h"
#include "objects/native_classes.h"
#include "objects/physics.h"
#include "objects/puppet.h"
#include "objects/puppet_render.h"
#include "objects/sprite_class.h"
#include "objects/text_console.h"
#include "script/hooks.h"

void objectsInstall() {
    matrixClassInstall();
    animationClassInstall();
    animatorClassInstall();
    puppetClassInstall();
    consoleClassInstall();
    spriteClassInstall();
    layerClassInstall();
    collisionBuiltinsInstall();
    fxClassInstall();
    factoriesInstall();  // after the fx and texture kinds: it wraps their "free"
    actorClassInstall();
    physicsClassInstall();
    textConsoleInstall();
    facelistDrawInstall();
    puppetRenderInstall();
    scriptHooks.nativeObjectCreate = nativeObjectCreate;
}
