#pragma once
// Window-system fonts over FreeType and fontconfig (linked).
#include "render/fonts/font_driver.h"

extern const FontDriver fontsFreetype;
