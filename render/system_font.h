#pragma once
// Window-system fonts: a face found by family name, sized by pixel height,
// measured from its own tables and drawn as white anti-aliased glyphs on
// black. Character codes are single bytes read as Windows-1252. No display is
// needed; the faces come from the font configuration of the machine.
#include <cstddef>
#include <cstdint>

struct SystemFont;

struct SystemFontRequest {
    const char* faceName;  // family name; empty or null takes the default face
    // Above 0: the cell height (ascent + descent) in pixels; below 0: minus
    // the character height (the em size); 0: a default cell height.
    int32_t height;
    int32_t width;  // average character width in pixels; 0 keeps the face's proportions
    bool bold;
    bool italic;
};

struct SystemFontMetrics {
    int32_t height;   // cell height: ascent + descent
    int32_t ascent;   // from the top of the cell to the baseline
    int32_t descent;  // from the baseline to the bottom of the cell
};

// Sizes beyond this many pixels are refused: a glyph sheet of them would not fit a texture.
constexpr int32_t systemFontMaxSize = 1024;

// The matched face at the requested size; null when no face can be loaded.
// False for the dummy driver, which opens no face at all.
bool systemFontDriverOpensFaces();
SystemFont* systemFontOpen(const SystemFontRequest& request);
void systemFontClose(SystemFont* font);

SystemFontMetrics systemFontMetrics(const SystemFont* font);
// The advance of a character in whole pixels.
int32_t systemFontCharWidth(SystemFont* font, uint8_t code);
// Draws a character with the top-left of its cell at (x, y) into grey-level
// colour words (c | c << 8 | c << 16, alpha 0); ink is combined with what is
// there by the larger level, and pixels outside width x height are left out.
void systemFontDrawChar(SystemFont* font, uint8_t code, uint32_t* pixels, ptrdiff_t pitch,
                        int32_t width, int32_t height, int32_t x, int32_t y);

// The Unicode code point of a Windows-1252 byte.
uint32_t systemFontCodePoint(uint8_t code);
