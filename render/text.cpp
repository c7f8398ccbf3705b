/*
 * Measures and draws byte strings with one of two fonts: a selected glyph table, whose widths and
 * corners cut glyphs out of the texture, or the texture's own frame grid. Drawing takes the
 * texture of the current brush node, so that node must be set up first; measuring with a glyph
 * table needs no texture. textRect works in two passes over arrays kept in textState: the first
 * records words and line widths, the second shifts each line by the alignment and sends its words
 * to textDraw. Each layout overwrites the one before it.
 */
#include "render/text.h"

#include <cstring>

#include "core/int_math.h"
#include "core/memory.h"
#include "render/brush.h"
#include "render/font.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/texture.h"

TextState textState = {.verticalAlign = textAlignBaseline, .horizontalAlign = textAlignLeft};

static bool textHasTable() { return textState.table.count > 0; }

// The current brush node's texture; null when it has none or it is gone.
static Texture* textNodeTexture() {
    BrushNode* node = brushCurrentNode();
    return node ? textureFromHandle(node->texture) : nullptr;
}

// The default space advance outlives the table it came from, so spaceAdvance falls back to the
// value of the last table read. The layout arrays are kept for the next textRect.
void textStateReset() {
    arrayRelease(textState.table);
    textState.characterSpacing = 0;
    textState.lineSpacing = 0;
    textState.spaceAdvance = textState.defaultSpaceAdvance;
    textState.verticalAlign = textAlignBaseline;
    textState.horizontalAlign = textAlignLeft;
}

// The capacities go to zero together with the pointers; otherwise textLayoutReserve would see room
// in arrays that are gone.
void textStateFree() {
    arrayRelease(textState.table);
    memHeapFree(textState.pieces);
    memHeapFree(textState.lines);
    textState.pieces = nullptr;
    textState.lines = nullptr;
    textState.pieceCapacity = 0;
    textState.lineCapacity = 0;
}

// Both lists inside the array, no negative count or offset: every glyph
// lookup then reads inside the table.
static bool glyphTableUsable(const int32_t* t, int64_t count) {
    // The sums run in 64 bits so that extreme offsets cannot wrap into range. For 95 glyphs with
    // widths at 7 and positions at 102, the array needs 102 + 2 * 95 = 292 entries.
    int64_t n = t[glyphCount];
    int64_t widths = t[glyphWidthsOffset];
    int64_t positions = t[glyphPositionsOffset];
    return n >= 0 && widths >= glyphTableHeader && widths + n <= count && positions >= 0 &&
           positions + 2 * n <= count;
}

void textSetFont(SharedArray<int32_t> table) {
    arrayRelease(textState.table);
    textState.lineSpacing = 0;
    // The header fields are read before the table is checked, so an array that does not reach past
    // the header is turned away first. The share is released on this path too, since the caller
    // has given it up.
    if (!table.data || table.count <= glyphTableHeader) {
        arrayRelease(table);
        return;
    }
    const int32_t* t = table.data;
    // Drawing and measuring read these copies from textState and go back to the table just for the
    // two lists.
    textState.lineHeight = t[glyphLineHeight];
    textState.defaultSpaceAdvance = t[glyphSpaceAdvance];
    textState.firstCode = t[glyphFirstCode];
    textState.glyphTotal = t[glyphCount];
    textState.ascent = t[glyphAscent];
    textState.widthsOffset = t[glyphWidthsOffset];
    textState.positionsOffset = t[glyphPositionsOffset];
    if (glyphTableUsable(t, table.count)) {
        textState.table = table;  // the caller's share becomes ours
        return;
    }
    textState.spaceAdvance = t[glyphSpaceAdvance];
    arrayRelease(table);
}

void textSetSpacing(int32_t spaceAdvance, int32_t characterSpacing, int32_t lineSpacing) {
    textState.characterSpacing = characterSpacing;
    textState.lineSpacing = lineSpacing;
    textState.spaceAdvance = spaceAdvance != 0 ? spaceAdvance : textState.defaultSpaceAdvance;
}

Atom textSetAlignment(Atom keyword) {
    if (atomNameEquals(keyword, "top")) textState.verticalAlign = textAlignTop;
    else if (atomNameEquals(keyword, "bottom")) textState.verticalAlign = textAlignBottom;
    else if (atomNameEquals(keyword, "baseline")) textState.verticalAlign = textAlignBaseline;
    else if (atomNameEquals(keyword, "left")) textState.horizontalAlign = textAlignLeft;
    else if (atomNameEquals(keyword, "right")) textState.horizontalAlign = textAlignRight;
    else if (atomNameEquals(keyword, "center")) textState.horizontalAlign = textAlignCenter;
    else {
        textState.verticalAlign = textAlignBaseline;
        textState.horizontalAlign = textAlignLeft;
        return 0;
    }
    return keyword;
}

// The glyph index of a code, or -1 when the table does not cover it.
static int32_t glyphIndex(uint8_t code) {
    // Subtracted in 64 bits because the first code is an unchecked table value. With first code 32
    // and 95 glyphs, 'A' (65) gives 33, while 127 gives 95, which is past the end and becomes -1.
    int64_t i = int64_t(code) - textState.firstCode;
    return i >= 0 && i < textState.glyphTotal ? int32_t(i) : -1;
}

int32_t textDraw(const uint8_t* text, int32_t length, int32_t x, int32_t y) {
    Texture* texture = textNodeTexture();
    if (!texture || !text) return x;
    if (textHasTable()) {
        const int32_t* widths = textState.table.data + textState.widthsOffset;
        const int32_t* positions = textState.table.data + textState.positionsOffset;
        int32_t height = textState.lineHeight;
        // The glyph rectangles are placed by their top edge, so y is moved there first: a baseline
        // at 100 with an ascent of 12 starts the cell at 88.
        if (textState.verticalAlign == textAlignBaseline) y = intSub(y, textState.ascent);
        else if (textState.verticalAlign == textAlignBottom) y = intSub(y, height);
        for (int32_t k = 0; k < length; ++k) {
            if (text[k] == ' ') {
                // A space moves on by its own advance without character spacing and draws nothing.
                // textWidth must follow the same rule, or measured and drawn text would differ.
                x = intAdd(x, textState.spaceAdvance);
                continue;
            }
            int32_t i = glyphIndex(text[k]);
            // A code outside the table takes no room, here and in textWidth.
            if (i < 0) continue;
            int32_t sx = positions[2 * i], sy = positions[2 * i + 1];
            brushDrawSprite(x, y, sx, sy, intAdd(sx, widths[i]), intAdd(sy, height), -1);
            x = intAdd(x, intAdd(widths[i], textState.characterSpacing));
        }
        return x;
    }
    const Bitmap& bitmap = texture->bitmap;
    // Frames carry no ascent, so baseline and bottom both raise the text by a full cell.
    if (textState.verticalAlign != textAlignTop) y = intSub(y, bitmap.cellHeight);
    // Without a frame the limit below would turn into frame -1.
    if (bitmap.frameTotal == 0) return x;
    for (int32_t k = 0; k < length; ++k) {
        // Codes beyond the grid show its last frame: with 128 frames, code 200 draws frame 127.
        int32_t frame = text[k] < bitmap.frameTotal ? text[k] : bitmap.frameTotal - 1;
        spriteDrawFrame(x, y, frame);
        x = intAdd(x, bitmap.cellWidth);
    }
    return x;
}

int32_t textWidth(const uint8_t* text, int32_t length) {
    if (!text || length <= 0) return 0;
    if (textHasTable()) {
        const int32_t* widths = textState.table.data + textState.widthsOffset;
        int32_t width = 0;
        for (int32_t k = 0; k < length; ++k) {
            if (text[k] == ' ') {
                width = intAdd(width, textState.spaceAdvance);
                continue;
            }
            int32_t i = glyphIndex(text[k]);
            if (i >= 0) width = intAdd(width, intAdd(widths[i], textState.characterSpacing));
        }
        return width;
    }
    Texture* texture = textNodeTexture();
    // Every character is one cell wide in this mode, spaces included, matching the advance in
    // textDraw.
    return texture ? intMul(length, texture->bitmap.cellWidth) : 0;
}

int32_t textLineHeight() {
    if (textHasTable()) return textState.lineHeight;
    Texture* texture = textNodeTexture();
    return texture ? texture->bitmap.cellHeight : 0;
}

// Binds the font just long enough to measure and then puts the previous texture back, so later
// drawing on the node is unaffected. With a glyph table selected, the height comes from the table
// whatever the font is.
int32_t fontLineHeight(Texture* font) {
    Texture* previous = brushSetTexture(font);
    int32_t height = textLineHeight();
    brushSetTexture(previous);
    return height;
}

int32_t fontTextWidth(Texture* font, const uint8_t* text, int32_t length) {
    Texture* previous = brushSetTexture(font);
    int32_t width = textWidth(text, length);
    brushSetTexture(previous);
    return width;
}

// Room for piece number pieces and line number lines; the arrays only grow.
static void textLayoutReserve(int32_t pieces, int32_t lines) {
    // The argument is the index about to be written, so an index equal to the capacity already
    // needs growth: piece 64 takes the array from 64 to 128. Indices rise by one at a time, which
    // makes a single doubling enough.
    if (pieces >= textState.pieceCapacity) {
        int64_t capacity = textState.pieceCapacity ? int64_t(textState.pieceCapacity) * 2 : 64;
        if (capacity > INT32_MAX) capacity = INT32_MAX;
        textState.pieces = static_cast<TextPiece*>(
            memHeapRealloc(textState.pieces, size_t(capacity) * sizeof(TextPiece)));
        textState.pieceCapacity = int32_t(capacity);
    }
    if (lines >= textState.lineCapacity) {
        int64_t capacity = textState.lineCapacity ? int64_t(textState.lineCapacity) * 2 : 16;
        if (capacity > INT32_MAX) capacity = INT32_MAX;
        textState.lines = static_cast<TextLine*>(
            memHeapRealloc(textState.lines, size_t(capacity) * sizeof(TextLine)));
        textState.lineCapacity = int32_t(capacity);
    }
}

static int32_t clampToInt(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// What textLayout hands to textRect besides the arrays in textState.
struct TextLayout {
    int32_t pieceCount;
    int32_t lineCount;  // lines recorded
    int32_t stoppedAt;  // first character the walk did not reach, or the count
};

// The first pass of textRect: the pieces and the lines they fall on. Widths
// and line tops run in 64 bits so that no text can wrap them.
static TextLayout textLayout(const uint8_t* text, int32_t count, int64_t width, int64_t height,
                             int64_t lineHeight, int64_t step, int64_t wordSpace) {
    TextLayout layout = {0, 0, count};
    int64_t y = 0, w = 0;
    int32_t k = 0, line = 0, wordStart = 0;
    // Stores the line under the current index but does not move on; the caller advances line and y
    // itself.
    auto recordLine = [&](int64_t lineWidth, int32_t words) {
        textLayoutReserve(layout.pieceCount, line);
        textState.lines[line] = {clampToInt(lineWidth), words};
        layout.lineCount = line + 1;
    };
    for (int32_t i = 0; i < count; ++i) {
        // Checked at each character, so the walk ends soon after a break leads too low. With
        // height 25, line height 10 and step 10, lines at 0 and 10 pass, and 20 stops because it
        // is not below 15.
        if (y >= height - lineHeight) {
            layout.stoppedAt = i;
            break;
        }
        uint8_t c = text[i];
        // Read as signed, codes 0x80 to 0xFF are negative and separate words just as spaces and
        // control codes do.
        bool separator = int8_t(c) <= 32;
        bool last = i == count - 1;
        if (!separator && !last) continue;
        int32_t end = last ? count : i;  // the last character belongs to its word
        // Neighbouring separators leave an empty word, which is skipped, so a run of spaces makes
        // one gap.
        if (end > wordStart) {
            const uint8_t* word = text + wordStart;
            int32_t length = end - wordStart;
            if (k > 0) w += wordSpace;
            int64_t pieceX = w;
            int64_t wordWidth = textWidth(word, length);
            // A word moves down only if the line already has one; a word wider than the rectangle
            // stays whole on its own line. In a width of 100, a word of 60, a gap of 5 and a word
            // of 50 reach 115, so the second starts the next line at x 0.
            if (w + wordWidth > width && k > 0) {
                recordLine(w, k);
                y += step;
                ++line;
                k = 1;
                pieceX = 0;
                w = wordWidth;
            } else {
                ++k;
                w += wordWidth;
            }
            textLayoutReserve(layout.pieceCount, line);
            textState.pieces[layout.pieceCount++] = {word, length, clampToInt(pieceX), clampToInt(y), line};
        }
        // A carriage return ends the line even when it holds no word, so two in a row leave a
        // blank line.
        if (c == '\r') {
            recordLine(w, k);
            y += step;
            ++line;
            w = 0;
            k = 0;
        }
        wordStart = i + 1;
    }
    recordLine(w, k);
    return layout;
}

int32_t textRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* text, int32_t* count) {
    int64_t width = int64_t(x1) - x0;
    int64_t height = int64_t(y1) - y0;
    int64_t lineHeight = textLineHeight();
    int64_t step = lineHeight + textState.lineSpacing;
    int32_t wanted = *count;
    *count = 0;
    // A rectangle lower than one line reports a count of 0 and draws nothing.
    if (lineHeight > height) return 0;
    *count = wanted;
    Texture* texture = textNodeTexture();
    if (!texture || !text) return 0;
    int64_t wordSpace = textHasTable() ? textState.spaceAdvance : texture->bitmap.cellWidth;

    TextLayout layout = textLayout(text, wanted, width, height, lineHeight, step, wordSpace);
    // Characters the walk never reached are not drawn either.
    *count = layout.stoppedAt;

    int32_t verticalAlign = textState.verticalAlign;
    // Piece positions are cell tops, so textDraw must not shift them again; the caller's alignment
    // is put back after the loop.
    textState.verticalAlign = textAlignTop;
    int64_t lastY = 0;
    int32_t line = -1;
    int64_t offset = 0;
    for (int32_t p = 0; p < layout.pieceCount; ++p) {
        const TextPiece& piece = textState.pieces[p];
        if (piece.line != line) {
            // The first pass tests the height before it places a word, so a word it wrapped may
            // lie too low. Drawing stops there, and the count becomes the offset of that word.
            if (piece.y >= height - lineHeight) {
                *count = int32_t(piece.text - text);
                break;
            }
            line = piece.line;
            // In a width of 100, a line of 40 leaves room 60: right alignment shifts it by 60,
            // centring by 30.
            int64_t room = width - textState.lines[line].width;
            offset = textState.horizontalAlign == textAlignRight    ? room
                     : textState.horizontalAlign == textAlignCenter ? room / 2
                                                                    : 0;
            lastY = piece.y;
        }
        textDraw(piece.text, piece.length, clampToInt(x0 + offset + piece.x), clampToInt(y0 + int64_t(piece.y)));
    }
    textState.verticalAlign = verticalAlign;
    return clampToInt(lastY + step);
}
