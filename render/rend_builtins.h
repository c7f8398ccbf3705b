#pragma once
// The rend built-ins that are thin readers of their arguments around the
// render state, brush, pass, rectangle and texture operations, the colour
// arithmetic, and the provider answering every drawing built-in of the
// lines, triangles and areas.

// Adds the provider.
void rendBuiltinsInstall();
