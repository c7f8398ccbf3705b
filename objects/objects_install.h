#pragma once
// Plugs the game objects into the script engine: native object classes,
// their provider of built-ins and methods, and the operations of the engine
// kinds they own. Called by the shell's install step after the renderer's.
void objectsInstall();
