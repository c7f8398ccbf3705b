#pragma once
// The shell's answers to the script engine's hosted names: the time, input
// and window built-ins.

// Adds the shell's provider to the script engine's providers.
void shellBuiltinsInstall();
