#pragma once
// The one place where the subsystems above the script engine plug into the
// seams below them, lowest first: the renderer, the game objects, then the
// shell's own record. Called once before the first script is compiled; a
// second call does nothing.
#include "script/hooks.h"

extern const ScriptExports shellExports;

void shellInstall();
