#pragma once
// The shell's side of the game's life: the boot of the scripts, the one game
// step per frame, reboots and the shutdown. The headless runner and the
// window program both drive the game through these.
#include <cstdint>

#include "core/atoms.h"
#include "script/hooks.h"

struct ScriptObject;

struct GameLoop {
    // Handle of the game object, the entry instance when its class derives
    // from "game": it reads null once the object is destroyed.
    uint32_t gameObject;
    uint8_t exitRequested;  // "sys:shutdown": the loop ends before the next frame
    Atom entryClass;        // "MAIN:GAME"
    Atom atomInit, atomQuit, atomUpdate, atomScreenX, atomScreenY, atomRunMode, atomFullscreen, atomWindowed;
};

extern GameLoop gameLoop;

// Adds the game loop's built-ins ("sys:shutdown") to the script engine's
// providers.
void gameLoopInstall();
// The value types, their interface names and the runtime's bootup.
void gameBoot(Atom gameName);
// The boot, then the display settings handed to the game.
void gameStart(Atom gameName);
// The screen settings into the game object and its "init"; without a game
// object nothing happens.
void gameApplyDisplay();
// Once per frame: purge, per-frame temporaries, a requested reboot, the
// game object's update.
void gameStep();
// The game's "quit", the "shutdown" broadcast, every class freed and, with
// "-tmi", the settings written back.
void gameShutdown();
// The game object, or null.
ScriptObject* gameObjectCurrent();
