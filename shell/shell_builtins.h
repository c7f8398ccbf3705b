#pragma once
// The shell's answers to the layers below: the time, input and window
// built-ins for the script engine, and the command sets and mouse for the
// game objects' players.

// Adds the shell's provider to the script engine's providers and fills the
// game objects' hooks.
void shellBuiltinsInstall();
