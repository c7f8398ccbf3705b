#include "shell/game_loop.h"

#include <cstring>

#include "data/chunk_stream.h"
#include "data/game_config.h"
#include "data/save_folders.h"
#include "objects/game_object.h"
#include "objects/native_classes.h"
#include "script/calls.h"
#include "script/instances.h"
#include "script/runtime.h"
#include "script/timed_calls.h"
#include "script/value.h"
#include "shell/startup.h"

GameLoop gameLoop;

namespace {

void builtinShutdown(CallRecord*) { gameLoop.exitRequested = 1; }

BuiltinHandler shellBuiltin(const char* name) {
    if (strcmp(name, "sys:shutdown") == 0) return builtinShutdown;
    return nullptr;
}

const ScriptProvider shellProvider = {"shell", shellBuiltin, nullptr};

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

// What the game start and every reboot make anew. Each subsystem's reset
// joins here as it lands: textures freed, the built-in font made anew, the
// render state and targets reset, sound samples and channels dropped with
// the audio device reopened, every layer freed with its sprites.
void gameResetWorld() {}

// The factories' template lists: sprites, pieces, effects, brushes, textures.
void factoriesFree() {}

void errorConsoleShow() {}

// A request made while the reboot runs is dropped with the one served.
void gameReboot() {
    queueDoneAll();
    runtimeTeardown(runtimeState.atomReboot);
    gameFreeWorld();
    ChunkStream* save = runtimeState.rebootSaveName ? saveOpen(runtimeState.rebootSaveName) : nullptr;
    runtimeReboot(save, gameLoop.entryClass);
    if (save) streamClose(save);
    gameApplyDisplay();
    runtimeState.rebootRequested = 0;
    runtimeState.rebootSaveName = 0;
}

void gameLoopAtoms() {
    GameLoop& g = gameLoop;
    if (g.entryClass) return;
    g.entryClass = atomIntern("MAIN:GAME");
    g.atomInit = atomIntern("init");
    g.atomQuit = atomIntern("quit");
    g.atomFullscreen = atomIntern("fullscreen");
    g.atomWindowed = atomIntern("windowed");
}

}  // namespace

void gameLoopInstall() { scriptProviderAdd(&shellProvider); }

// The consoles arrive with the text consoles; until then the log goes to its
// files only.
void errorConsoleCreate() {}

void gameBoot(Atom) {
    gameLoopAtoms();
    classAtomsIntern();
    valueSystemInit();
    typeAliasesRegister();
    runtimeBootup(gameLoop.entryClass);
    // After the boot: an extension the scripts set while booting is replaced.
    saveSetExtension(0);
}

void gameStart(Atom gameName) {
    errorConsoleCreate();
    gameResetWorld();
    gameBoot(gameName);
    gameApplyDisplay();
}

void gameApplyDisplay() {
    GameObject* game = gameObjectCurrent();
    if (!game) {
        errorConsoleShow();
        return;
    }
    game->screenX = startupState.screenX;
    game->screenY = startupState.screenY;
    game->runMode = startupState.fullScreen ? gameLoop.atomFullscreen : gameLoop.atomWindowed;
    objectCallByName(nullptr, game->handle, gameLoop.atomInit);
}

void gameStep() {
    bool purge = runtimeState.purgeRequested != 0;
    if (purge) instanceCollect();
    tempValuesReset();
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
    if (GameObject* game = gameObjectCurrent()) objectCallByName(nullptr, game->handle, gameLoop.atomQuit);
    runtimeShutdown();
    if (startupState.writeBackSettings) settingsSave();
}

GameObject* gameObjectCurrent() { return currentGameObject; }
