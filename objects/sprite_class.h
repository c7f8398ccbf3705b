#pragma once
// The script class "sprite" (kind 12) and the texture method
// "splitToSprites", which fills two sprites with a texture's tiles.

// Fills the kind's operations and adds the provider of the methods.
void spriteClassInstall();
