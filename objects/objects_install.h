#pragma once
// The game objects' side of the script engine's seam: their built-ins, the
// engine kinds they own with their operations and methods, and the hooks
// they fill below them (native objects, factory handles, console printing,
// animation channel types).
#include "script/hooks.h"

extern const ScriptExports objectsExports;

// Installs the record; the shell installs it with the others.
void objectsInstall();
