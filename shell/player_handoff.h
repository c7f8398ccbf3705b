#pragma once
// The shell's hand-off to the game objects' players and layers: command set
// events and axes, the mouse, the frame time and the screen size.

// Fills the game objects' hooks with the shell's answers.
void playerHandoffInstall();
