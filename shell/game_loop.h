#pragma once
// The shell's side of the game's life: the start of the game (a fresh world,
// the boot of the scripts, the display settings handed to the game object),
// the one game step per frame, reboots and the shutdown. The headless runner
// and the window program both drive the game through these.
#include <cstdint>

#include "core/atoms.h"
#include "shell/error_console.h"

struct GameObject;
struct TextConsole;

struct GameLoop {
    uint8_t exitRequested;  // "sys:shutdown", Alt+F4: the loop ends before the next frame
    TextConsole* errorConsole;  // the default log's console; null when it could not be made
};

extern GameLoop gameLoop;

// The class-name atoms, the value types, their interface names, the
// runtime's bootup with the entry class's instance, the save extension.
void gameBoot(Atom gameName);
// Once: the error console, the world reset, the boot, the display settings.
void gameStart(Atom gameName);
// ScreenX, ScreenY and RunMode into the game object and its "init"; without
// a game object the error console is shown instead.
void gameApplyDisplay();
// True when the booted game has an entry class ("MAIN:GAME") to make its
// entry instance from; a game without one cannot run.
bool gameHasEntryClass();
// Once per frame: purge, per-frame temporaries, timed calls, a requested
// reboot, the game object's update.
void gameStep();
// A reboot's world reset: the factories' templates, then what the game
// start resets (textures, built-in font, render state, sound, layers).
void gameFreeWorld();
// The game's "quit", the "shutdown" broadcast, every class freed and, with
// "-tmi", the settings written back.
void gameShutdown();
// The game object, or null.
GameObject* gameObjectCurrent();
