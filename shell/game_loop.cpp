#include "shell/game_loop.h"

#include <string>

#include "core/log_sink.h"
#include "core/object_census.h"
#include "data/chunk_stream.h"
#include "data/game_config.h"
#include "data/save_folders.h"
#include "objects/factories.h"
#include "objects/game_object.h"
#include "objects/layer.h"
#include "objects/native_classes.h"
#include "objects/text_console.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "script/calls.h"
#include "script/class_atoms.h"
#include "script/instances.h"
#include "script/runtime.h"
#include "script/script_class.h"
#include "script/temporaries.h"
#include "script/timed_calls.h"
#include "script/value.h"
#include "shell/sound.h"
#include "shell/startup.h"

GameLoop gameLoop;

namespace {

struct GameLoopAtoms {
    Atom entryClass, init, quit, fullscreen, windowed;
};

const GameLoopAtoms& gameLoopAtoms() {
    return atomsInterned<GameLoopAtoms>("MAIN:GAME", "init", "quit", "fullscreen", "windowed");
}

void typeAliasesRegister() {
    valueTypeAlias("ICOLOR", "INTEGER");
    valueTypeAlias("ICOLORS", "INTEGERS");
    valueTypeAlias("STRING", "INTEGERS");
    static const char* const instanceNames[] = {
        "IBRUSH", "IOBJECT", "ITEXTURE", "ISPRITE", "ILAYER", "ICHANNEL", "ISAMPLE",
        "IPHYSICS", "IMATRIX", "IMENU", "IANIMATOR", "IANIMATION", "IFX", "IFACTORY",
    };
    for (const char* name : instanceNames) valueTypeAlias(name, "INSTANCE");
    valueTypeAlias("IOBJECTS", "INSTANCES");
    valueTypeAlias("BOOL", "INTEGER");
    valueTypeAlias("BOOLS", "INTEGERS");
}

// What the game start and every reboot make anew: textures freed, the
// built-in font made anew, the render state and targets reset, sound
// samples and channels dropped with the audio device reopened, every layer
// freed with its sprites.
void gameResetWorld() {
    layersFreeAll();
    textureFreeAll();
    systemFontCreate();
    renderStateReset();
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
    soundReset();
}

void errorConsoleShow() {
    if (gameLoop.errorConsole) gameLoop.errorConsole->visible = 1;
}

// A request made while the reboot runs is dropped with the one served.
void gameReboot() {
    queueDoneAll();
    runtimeTeardown(runtimeState.atomReboot);
    gameFreeWorld();
    ChunkStream* save = runtimeState.rebootSaveName ? saveOpen(runtimeState.rebootSaveName, "sys:reboot") : nullptr;
    runtimeReboot(save, gameLoopAtoms().entryClass, runtimeState.rebootSaveName);
    if (save) streamClose(save);
    gameApplyDisplay();
    runtimeState.rebootRequested = 0;
    runtimeState.rebootSaveName = 0;
}

}  // namespace

void gameBoot(Atom) {
    // The game loop's names are interned first, then the class names.
    gameLoopAtoms();
    classAtomsIntern();
    valueSystemInit();
    typeAliasesRegister();
    runtimeBootup(gameLoopAtoms().entryClass);
    // After the boot: an extension the scripts set while booting is replaced.
    saveSetExtension(0);
}

void gameStart(Atom gameName) {
    errorConsoleCreate();
    gameResetWorld();
    gameBoot(gameName);
    gameApplyDisplay();
}

bool gameHasEntryClass() {
    ClassEntry* entry = classFind(gameLoopAtoms().entryClass);
    return entry && entry->scriptClass && !entry->scriptClass->share;
}

void gameApplyDisplay() {
    GameObject* game = gameObjectCurrent();
    if (!game) {
        errorConsoleShow();
        return;
    }
    game->screenX = startupState.screenX;
    game->screenY = startupState.screenY;
    game->runMode = startupState.fullScreen ? gameLoopAtoms().fullscreen : gameLoopAtoms().windowed;
    objectCallByName(nullptr, game->handle, gameLoopAtoms().init);
}

void gameStep() {
    bool purge = runtimeState.purgeRequested != 0;
    if (purge) instanceCollect();
    tempReset();
    // Between frames no script or native caller holds a handle in a local:
    // retired object slots may come back here.
    objectCensusRunIfDue();
    queueService();
    // Read again: a timed call may have asked for the purge.
    if (runtimeState.purgeRequested) instancePurge();
    runtimeState.purgeRequested = 0;
    if (runtimeState.rebootRequested) gameReboot();
    gameUpdate();
}

void gameFreeWorld() {
    factoriesFree();
    gameResetWorld();
}

void gameShutdown() {
    if (GameObject* game = gameObjectCurrent()) objectCallByName(nullptr, game->handle, gameLoopAtoms().quit);
    runtimeShutdown();
    if (startupState.writeBackSettings) gameConfigSave();
}

GameObject* gameObjectCurrent() { return currentGameObject; }
