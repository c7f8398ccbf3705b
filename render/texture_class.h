#pragma once
// The script class "texture" with its constructors "new:texture" and
// "factory:texture".
#include "script/hooks.h"

extern const BuiltinTable textureBuiltins;
extern const MethodTableRows textureMethods;
