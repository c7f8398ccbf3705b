// Linked into a test or benchmark program, makes FreeType the font driver
// before main runs.
#include "render/fonts/fonts_freetype.h"

namespace {

const bool chosen = (fontDriver = &fontsFreetype, true);

}  // namespace
