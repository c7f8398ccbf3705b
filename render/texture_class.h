#pragma once
// The script class "texture" with its constructors "new:texture" and
// "factory:texture".
#include "script/hooks.h"

extern const BuiltinTable textureBuiltins;
extern const MethodTableRows textureMethods;

// The textures a script names, for the check of held names: what the calls
// read, and what makes a texture under a name.
struct HeldLateKind;
extern const HeldLateKind textureHeldKind;
