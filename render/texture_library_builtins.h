#pragma once
// The built-ins that load, save, free and browse texture libraries.

// Adds their provider.
void textureLibraryInstall();
