#pragma once
// Plugs the renderer into the script engine: its provider of built-ins and
// methods, and the operations of the engine kinds it owns (textures,
// brushes, areas). Called by the shell's install step.
void renderInstall();
