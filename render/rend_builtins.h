#pragma once
// The rend built-ins that are thin readers of their arguments around the
// render state, brush, pass, rectangle and texture operations, the colour
// arithmetic, and the table of the renderer's built-ins: these, the drawing,
// state, text and texture-library built-ins of the other binding files and
// "new:font".
#include "script/hooks.h"

extern const BuiltinTable rendBuiltins;
