#pragma once
// The rend built-ins that are thin readers of their arguments around the
// render state, brush, pass, rectangle and texture operations, the colour
// arithmetic, and the provider answering them with the drawing and state
// built-ins of render/draw_builtins.h and render/state_builtins.h.

// Adds the provider.
void rendBuiltinsInstall();
