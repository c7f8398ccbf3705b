#pragma once
// The rend built-ins that are thin readers of their arguments around the
// render state, brush, pass, rectangle and texture operations, the colour
// arithmetic, and the one provider of the renderer's built-ins: these, the
// drawing, state, text and texture-library built-ins of the other binding
// files and "new:font".

// Adds the provider.
void rendBuiltinsInstall();
