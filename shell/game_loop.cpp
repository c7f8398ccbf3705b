#include "shell/game_loop.h"

#include <cstring>

#include "data/chunk_stream.h"
#include "data/game_config.h"
#include "data/save_folders.h"
#include "script/calls.h"
#include "script/instances.h"
#include "script/runtime.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/timed_calls.h"
#include "script/value.h"
#include "script/variable_set.h"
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

// The entry instance is the game object when its class derives from "game".
void gameObjectFind() {
    ScriptObject* main = runtimeMainInstance();
    bool game = main && main->scriptClass && main->scriptClass->baseType == classAtoms.game;
    gameLoop.gameObject = game ? main->handle : 0;
}

void gameUpdate(uint32_t game) {
    BranchRef update = objectFindBranch(game, gameLoop.atomUpdate);
    objectCallBranchNoArgs(update, game);
}

// A request made while the reboot runs is dropped with the one served.
void gameReboot() {
    queueDoneAll();
    runtimeTeardown(runtimeState.atomReboot);
    ChunkStream* save = runtimeState.rebootSaveName ? saveOpen(runtimeState.rebootSaveName) : nullptr;
    runtimeReboot(save, gameLoop.entryClass);
    if (save) streamClose(save);
    gameObjectFind();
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
    g.atomUpdate = atomIntern("update");
    g.atomScreenX = atomIntern("ScreenX");
    g.atomScreenY = atomIntern("ScreenY");
    g.atomRunMode = atomIntern("RunMode");
    g.atomFullscreen = atomIntern("fullscreen");
    g.atomWindowed = atomIntern("windowed");
}

}  // namespace

void gameLoopInstall() { scriptProviderAdd(&shellProvider); }

void gameBoot(Atom) {
    gameLoopAtoms();
    classAtomsIntern();
    valueSystemInit();
    typeAliasesRegister();
    runtimeBootup(gameLoop.entryClass);
    gameObjectFind();
    // After the boot: an extension the scripts set while booting is replaced.
    saveSetExtension(0);
}

void gameStart(Atom gameName) {
    gameBoot(gameName);
    gameApplyDisplay();
}

void gameApplyDisplay() {
    ScriptObject* game = gameObjectCurrent();
    if (!game) return;
    memberSetInteger(game, gameLoop.atomScreenX, startupState.screenX);
    memberSetInteger(game, gameLoop.atomScreenY, startupState.screenY);
    memberSetAtom(game, gameLoop.atomRunMode, startupState.fullScreen ? gameLoop.atomFullscreen : gameLoop.atomWindowed);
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
    if (ScriptObject* game = gameObjectCurrent()) gameUpdate(game->handle);
}

void gameShutdown() {
    if (ScriptObject* game = gameObjectCurrent()) objectCallByName(nullptr, game->handle, gameLoop.atomQuit);
    runtimeShutdown();
    gameLoop.gameObject = 0;
    if (startupState.writeBackSettings) settingsSave();
}

ScriptObject* gameObjectCurrent() { return gameLoop.gameObject ? scriptObjectGet(gameLoop.gameObject) : nullptr; }
