#pragma once
// Window-system fonts over FreeType and fontconfig (linked).
#include "render/fonts/font_driver.h"

extern const FontDriver fontsFreetype;

// The FreeType library file the first font opens ("libfreetype.so.6" unless a
// test names another); false, changing nothing, once fonts are loaded.
bool fontsFreetypeLibraryFile(const char* file);
