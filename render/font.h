#pragma once
// Font textures: the built-in font "SYSTEM_FONT" (8 x 16 cells, a texture
// frame per character code) and window-system fonts rasterised into a
// texture with a glyph table (see render/text.h for its layout).
#include <cstdint>

#include "core/shared_array.h"

struct CallRecord;
struct Texture;

struct FontOptions {
    bool bold;
    bool italic;
    bool powerOfTwo;  // texture sides raised to powers of two
};

// Glyph sheets of a window-system font: sixteen glyphs to a row.
constexpr int32_t fontGlyphsPerRow = 16;
// The codes a window-system font may cover: single bytes.
constexpr int32_t fontLastCode = 255;

// A texture named after the face holding the glyphs of the codes table[2] to
// table[3] as grey levels (c | c << 8 | c << 16, alpha 0), one glyph row of
// sixteen after another with a pixel between glyphs. The table (of which the
// caller owns the block) becomes the glyph table of the font: cell height
// table[0], width table[1] (0: the face's own), first and last code. Null,
// with the table unchanged, when it has fewer than four elements, the codes
// are not 0 <= first <= last <= 255, the face cannot be had or the sheet is
// too large for a texture.
Texture* fontCreate(SharedArray<int32_t>& table, const char* faceName, FontOptions options);
// The texture "SYSTEM_FONT" at the head of the texture list: 128 x 128, frames
// of 8 x 16 for codes 0 to 127, glyphs opaque white for codes 32 to 127.
Texture* systemFontCreate();

// Script built-in "new:font".
void builtinNewFont(CallRecord* record);
