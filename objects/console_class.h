#pragma once
// The script class "console" and its constructor "new:console".
#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable consoleBuiltinTable;
extern const MethodTableRows consoleMethodTable;
