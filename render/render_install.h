#pragma once
// The renderer's side of the script engine's seam: its built-ins, and the
// engine kinds it owns (textures, brushes, areas) with their operations and
// methods.
#include "script/hooks.h"

extern const ScriptExports renderExports;

// Installs the record; the shell installs it with the others.
void renderInstall();
