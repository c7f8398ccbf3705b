#pragma once
// The game objects' side of the script engine's seam: their built-ins, the
// engine kinds they own with their operations and methods, and the hooks
// they fill below them (native objects, factory handles, console printing,
// animation channel types). Its kinds table is the one place that sets the
// operations of those kinds; the shell installs the record with the others.
#include "script/hooks.h"

extern const ScriptExports objectsExports;
