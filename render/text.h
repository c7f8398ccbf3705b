#pragma once
// Text drawn from a font texture with the current brush, one glyph rectangle
// at a time. With a glyph table selected the text is proportional; without
// one the texture's frames are the glyphs (frame n shows code n) and the text
// is monospaced with the texture's cell. Text is a byte string with a length.
//
// Glyph table (an INTEGERS array) for n glyphs of consecutive codes:
//   [0] line height  [1] space advance  [2] first code  [3] n  [4] ascent
//   [5] offset of the widths (7)  [6] offset of the positions (7 + n)
//   [[5] ...] n widths  [[6] ...] n (x, y) top-left corners in the texture
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"

struct Texture;

enum TextAlign : int32_t {
    textAlignTop = -1,
    textAlignBaseline = 0,
    textAlignBottom = 1,
    textAlignLeft = 0,
    textAlignRight = 1,
    textAlignCenter = 2,
};

// Glyph-table fields.
enum GlyphTableField : int32_t {
    glyphLineHeight = 0,
    glyphSpaceAdvance = 1,
    glyphFirstCode = 2,
    glyphCount = 3,
    glyphAscent = 4,
    glyphWidthsOffset = 5,
    glyphPositionsOffset = 6,
    glyphTableHeader = 7,
};

// A word laid out by textRect.
struct TextPiece {
    const uint8_t* text;
    int32_t length;
    int32_t x, y;
    int32_t line;
};

struct TextLine {
    int32_t width;
    int32_t words;
};

struct TextState {
    SharedArray<int32_t> table{};  // the selected glyph table (one share); empty: none
    int32_t lineHeight = 0, ascent = 0, firstCode = 0, glyphTotal = 0, widthsOffset = 0, positionsOffset = 0;
    int32_t defaultSpaceAdvance = 0;
    int32_t spaceAdvance = 0;      // in use
    int32_t characterSpacing = 0, lineSpacing = 0;
    int32_t verticalAlign = 0, horizontalAlign = 0;
    // The two passes of textRect share these; emptied, not freed, between calls.
    TextPiece* pieces = nullptr;
    int32_t pieceCapacity = 0;
    TextLine* lines = nullptr;
    int32_t lineCapacity = 0;
};

extern TextState textState;

// The reset of the render state: no glyph table, spacing 0, the default
// space advance, left and baseline alignment.
void textStateReset();
// Releases the table and the layout arrays.
void textStateFree();

// Selects a glyph table and takes over the caller's share of it. A table is
// kept only when it is usable: its header and both of its lists lie inside
// the array with no negative count or offset. Line spacing becomes 0.
void textSetFont(SharedArray<int32_t> table);
// A space advance of 0 takes the table's default.
void textSetSpacing(int32_t spaceAdvance, int32_t characterSpacing, int32_t lineSpacing);
// "top", "bottom", "baseline", "left", "right", "center" each set their own
// direction and are returned; any other atom sets left and baseline and gives 0.
Atom textSetAlignment(Atom keyword);

// Draws at (x, y) and returns the x after the text; nothing without a texture
// on the current brush node.
int32_t textDraw(const uint8_t* text, int32_t length, int32_t x, int32_t y);
int32_t textWidth(const uint8_t* text, int32_t length);
int32_t textLineHeight();
// Lays the first *count characters out in the rectangle, breaking lines at
// word boundaries and at carriage returns, and draws them; returns the height
// used. *count becomes the number of characters before the first one not
// drawn.
int32_t textRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* text, int32_t* count);

// The same with the font bound to the current brush node for the call.
int32_t fontLineHeight(Texture* font);
int32_t fontTextWidth(Texture* font, const uint8_t* text, int32_t length);
