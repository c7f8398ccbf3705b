#include "render/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/brush.h"
#include "render/font.h"
#include "render/fonts/font_driver.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "tests/diag_capture.h"

namespace {

constexpr int32_t screenW = 64, screenH = 48;

// A cleared screen, the renderer started, text drawn with the default brush.
struct TextScreen : ::testing::Test {
    std::vector<uint32_t> screen;

    void SetUp() override {
        screen.assign(size_t(screenW * screenH), 0);
        renderGlobals.screenTarget = {screen.data(), screenW * 4, screenW, screenH};
        renderStartup();
    }
    void TearDown() override {
        renderShutdown();
        textStateFree();
    }
    uint32_t at(int32_t x, int32_t y) const { return screen[size_t(y * screenW + x)]; }
};

const uint8_t* bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
int32_t draw(const char* text, int32_t x, int32_t y) { return textDraw(bytes(text), int32_t(strlen(text)), x, y); }
int32_t width(const char* text) { return textWidth(bytes(text), int32_t(strlen(text))); }

SharedArray<int32_t> intArray(const std::vector<int32_t>& values) {
    SharedArray<int32_t> a;
    arrayInit(a, int32_t(values.size()));
    if (!values.empty()) memcpy(a.data, values.data(), values.size() * sizeof(int32_t));
    return a;
}

uint32_t sheetPixel(const Texture* t, int32_t x, int32_t y) { return t->bitmap.pixels[size_t(y * t->bitmap.width + x)]; }

TEST_F(TextScreen, BuiltInFontSheet) {
    Texture* font = systemFontCreate();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(textureList.head, font);
    EXPECT_EQ(font->name, atomIntern("SYSTEM_FONT"));
    const Bitmap& b = font->bitmap;
    EXPECT_EQ(b.width, 128);
    EXPECT_EQ(b.height, 128);
    EXPECT_EQ(b.frameTotal, 128);
    EXPECT_EQ(b.frameWidth, 8);
    EXPECT_EQ(b.frameHeight, 16);
    EXPECT_EQ(b.cellWidth, 8);
    EXPECT_EQ(b.cellHeight, 16);
    // Ink per cell: codes 0 to 31 blank, letters inked, rows 126 and 127 empty.
    auto ink = [&](int32_t code) {
        int32_t n = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                uint32_t p = sheetPixel(font, (code & 15) * 8 + x, (code >> 4) * 16 + y);
                EXPECT_TRUE(p == 0 || p == 0xFFFFFFFFu);
                n += p != 0;
            }
        return n;
    };
    for (int32_t code = 0; code < 32; ++code) EXPECT_EQ(ink(code), 0) << code;
    EXPECT_EQ(ink(' '), 0);
    for (const char* letters = "AZaz09#@"; *letters; ++letters) EXPECT_GT(ink(*letters), 10) << *letters;
    for (int32_t x = 0; x < 128; ++x) {
        EXPECT_EQ(sheetPixel(font, x, 126), 0u);
        EXPECT_EQ(sheetPixel(font, x, 127), 0u);
    }
    // Capital A is the cell at (8, 64): its top rows are blank, its middle inked.
    int32_t rowsWithInk = 0;
    for (int32_t y = 64; y < 80; ++y) {
        bool any = false;
        for (int32_t x = 8; x < 16; ++x) any |= sheetPixel(font, x, y) != 0;
        rowsWithInk += any;
    }
    EXPECT_GE(rowsWithInk, 8);
}

TEST_F(TextScreen, BuiltInFontDrawsItsCellsMonospaced) {
    Texture* font = systemFontCreate();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(draw("A", 0, 0), 0);  // no texture on the node: nothing drawn
    brushSetTexture(font);
    EXPECT_EQ(width("Hi!"), 24);
    EXPECT_EQ(textLineHeight(), 16);
    textSetAlignment(atomIntern("top"));
    EXPECT_EQ(draw("Hi", 3, 2), 19);
    textSetAlignment(atomIntern("baseline"));  // baseline and bottom lift monospaced text by a cell
    EXPECT_EQ(draw("!", 40, 30), 48);
    struct Glyph {
        char code;
        int32_t x, y;
    };
    const Glyph glyphs[] = {{'H', 3, 2}, {'i', 11, 2}, {'!', 40, 14}};
    std::vector<uint32_t> expected(size_t(screenW * screenH), 0);
    for (const Glyph& g : glyphs)
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 8; ++x)
                expected[size_t((g.y + y) * screenW + g.x + x)] =
                    sheetPixel(font, (g.code & 15) * 8 + x, (g.code >> 4) * 16 + y);
    for (int32_t y = 0; y < screenH; ++y)
        for (int32_t x = 0; x < screenW; ++x)
            ASSERT_EQ(at(x, y), expected[size_t(y * screenW + x)]) << x << "," << y;
}

// A glyph table for the codes 65 to 90 over a 26 x 4 sheet: glyph i is the
// column i, one pixel wide except Z (3 wide, running off the sheet's edge).
struct GlyphSheet {
    Texture* texture;
    SharedArray<int32_t> table;
};
GlyphSheet makeGlyphSheet() {
    Texture* t = textureCreate(4, 26, atomIntern("sheet"), nullptr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 26; ++x) t->bitmap.pixels[y * 26 + x] = 0xFF000000u | uint32_t(x + 1) << 8 | uint32_t(y);
    std::vector<int32_t> v = {4, 5, 65, 26, 3, 7, 33};
    for (int32_t i = 0; i < 26; ++i) v.push_back(i == 25 ? 3 : 1);
    for (int32_t i = 0; i < 26; ++i) {
        v.push_back(i);
        v.push_back(0);
    }
    return {t, intArray(v)};
}

TEST_F(TextScreen, GlyphTableDrawsProportionally) {
    GlyphSheet sheet = makeGlyphSheet();
    EXPECT_EQ(sheet.table.count, 85);
    brushSetTexture(sheet.texture);
    textSetFont(sheet.table);
    textSetSpacing(0, 2, 0);  // space advance from the table (5), character spacing 2
    EXPECT_EQ(textLineHeight(), 4);
    EXPECT_EQ(width("AZ"), 1 + 2 + 3 + 2);
    EXPECT_EQ(width("a"), 0);
    EXPECT_EQ(width(" "), 5);
    // Baseline: y lifted by the ascent (3).
    EXPECT_EQ(draw("AaZ B", 10, 13), 10 + 3 + 5 + 5 + 3);
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(at(10, 10 + y), 0xFF000100u | uint32_t(y));  // A
        EXPECT_EQ(at(11, 10 + y), 0u);                          // character spacing
        EXPECT_EQ(at(13, 10 + y), 0xFF001A00u | uint32_t(y));  // Z's own column
        EXPECT_EQ(at(23, 10 + y), 0xFF000200u | uint32_t(y));  // B after the space
    }
    // Z's rectangle runs past the sheet: only the pixels inside it are drawn.
    EXPECT_EQ(at(14, 10), 0u);
    EXPECT_EQ(at(15, 10), 0u);
    EXPECT_EQ(at(10, 9), 0u);
    EXPECT_EQ(at(10, 14), 0u);
}

TEST_F(TextScreen, GlyphTableIsKeptOnlyWhenUsable) {
    struct Case {
        const char* what;
        std::vector<int32_t> table;
        bool kept;
        int32_t spaceAfter;  // space advance in use afterwards (it was 9)
    };
    // n = 1: header, one width, one position.
    const Case cases[] = {
        {"usable", {4, 5, 65, 1, 3, 7, 8, 2, 0, 0}, true, 9},
        {"too short for its positions", {4, 5, 65, 1, 3, 7, 8, 2, 0}, false, 5},
        {"seven elements are no table", {4, 5, 65, 0, 3, 7, 7}, false, 9},
        {"negative glyph count", {4, 5, 65, -4, 3, 7, 8, 2}, false, 5},
        {"widths inside the header", {4, 5, 65, 1, 3, 2, 8, 2, 0, 0}, false, 5},
        {"widths past the end", {4, 5, 65, 1, 3, 12, 8, 2, 0, 0}, false, 5},
        {"negative positions offset", {4, 5, 65, 1, 3, 7, -2, 2, 0, 0}, false, 5},
        {"huge count and offsets", {4, 5, 65, 0x40000000, 3, 7, 0x7FFFFFF0, 2}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textStateReset();
        textSetSpacing(9, 0, 3);
        SharedArray<int32_t> table = intArray(c.table);
        SharedArray<int32_t> mine;
        arrayShareInit(mine, table);
        textSetFont(table);
        EXPECT_EQ(textState.table.count > 0, c.kept);
        EXPECT_EQ(textState.spaceAdvance, c.spaceAfter);
        EXPECT_EQ(textState.lineSpacing, 0);
        EXPECT_EQ(memShareCount(mine.data), c.kept ? 1 : 0);  // a kept table holds one share
        arrayRelease(mine);
    }
    textSetFont({});
    EXPECT_EQ(textState.table.count, 0);
}

TEST_F(TextScreen, SpacingAndAlignmentKeywords) {
    SharedArray<int32_t> table = intArray({4, 6, 65, 1, 3, 7, 8, 2, 0, 0});
    textSetFont(table);
    textSetSpacing(0, 0, 0);
    EXPECT_EQ(textState.spaceAdvance, 6);
    textSetSpacing(11, 1, 2);
    EXPECT_EQ(textState.spaceAdvance, 11);
    struct Case {
        const char* keyword;
        bool answered;
        int32_t vertical, horizontal;
    };
    const Case cases[] = {
        {"right", true, 0, 1},  {"top", true, -1, 1},     {"center", true, -1, 2}, {"bottom", true, 1, 2},
        {"baseline", true, 0, 2}, {"left", true, 0, 0}, {"top", true, -1, 0},      {"middle", false, 0, 0},
    };
    for (const Case& c : cases) {
        Atom word = atomIntern(c.keyword);
        EXPECT_EQ(textSetAlignment(word), c.answered ? word : 0) << c.keyword;
        EXPECT_EQ(textState.verticalAlign, c.vertical) << c.keyword;
        EXPECT_EQ(textState.horizontalAlign, c.horizontal) << c.keyword;
    }
    textSetAlignment(atomIntern("right"));
    renderStateReset();
    EXPECT_EQ(textState.table.count, 0);
    EXPECT_EQ(textState.spaceAdvance, 6);  // the last table's default
    EXPECT_EQ(textState.characterSpacing, 0);
    EXPECT_EQ(textState.horizontalAlign, 0);
}

// Columns of the screen row y that hold ink, as a string of '#' and '.'.
std::string inkRow(const TextScreen& s, int32_t y, int32_t x0, int32_t x1) {
    std::string row;
    for (int32_t x = x0; x < x1; ++x) row += s.at(x, y) ? '#' : '.';
    return row;
}

TEST_F(TextScreen, TextRectangleLayout) {
    // Glyphs one pixel wide and four high: "A".."Z" are columns of the sheet.
    GlyphSheet sheet = makeGlyphSheet();
    brushSetTexture(sheet.texture);
    SharedArray<int32_t> table = sheet.table;
    table.data[7 + 25] = 1;  // Z one pixel wide as well
    textSetFont(table);
    textSetSpacing(2, 1, 0);  // word space 2, character spacing 1: a letter is 2 wide
    struct Case {
        const char* what;
        const char* text;
        int32_t count;   // -1: the whole text
        int32_t width, height;
        Atom align;
        int32_t expectHeight, expectCount;
        std::vector<std::string> rows;  // ink of the rows 0, 4, 8 from the rectangle's left
    };
    Atom left = atomIntern("left"), right = atomIntern("right"), center = atomIntern("center");
    const Case cases[] = {
        {"a rectangle as high as a line draws nothing", "AB", -1, 20, 4, left, 4, 0, {"....", "", ""}},
        {"one pixel more draws the line", "AB", -1, 20, 5, left, 4, 2, {"#.#.", "", ""}},
        {"the second word wraps to x 0", "AB CD", -1, 5, 9, left, 8, 5, {"#.#..", "#.#..", ""}},
        {"right alignment counts the word space of the broken line", "AB CD", -1, 6, 9, right, 8, 5,
         {"#.#...", "..#.#.", ""}},
        {"center rounds toward zero", "A", -1, 7, 5, center, 4, 1, {"..#....", "", ""}},
        {"a carriage return breaks the line", "A\rB", -1, 9, 13, left, 8, 3, {"#...", "#...", ""}},
        {"lines that do not fit are left out and not counted", "AB CD EF", -1, 5, 9, left, 8, 6,
         {"#.#..", "#.#..", "....."}},
        {"text after a carriage return that does not fit is not counted", "AB\rCD\rEF", -1, 20, 9, left, 8, 6,
         {"#.#.", "#.#.", "...."}},
        {"only the counted characters are laid out", "ABCDE FGHIJ", 5, 40, 13, left, 4, 5,
         {"#.#.#.#.#.....", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(screen.begin(), screen.end(), 0u);
        textSetAlignment(c.align);
        int32_t count = c.count < 0 ? int32_t(strlen(c.text)) : c.count;
        EXPECT_EQ(textRect(4, 20, 4 + c.width, 20 + c.height, bytes(c.text), &count), c.expectHeight);
        EXPECT_EQ(count, c.expectCount);
        for (size_t r = 0; r < c.rows.size(); ++r) {
            if (c.rows[r].empty()) continue;
            int32_t y = 20 + 4 * int32_t(r);
            EXPECT_EQ(inkRow(*this, y, 4, 4 + int32_t(c.rows[r].size())), c.rows[r]) << r;
        }
        EXPECT_EQ(textState.verticalAlign, 0);  // top only for the duration
    }
}

TEST_F(TextScreen, WindowSystemFontTexture) {
    SharedArray<int32_t> table = intArray({16, 0, 65, 90});
    SharedArray<int32_t> other;
    arrayShareInit(other, table);  // another holder of the script's array
    Texture* font = fontCreate(table, "DejaVu Sans", {false, false, false});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name, atomIntern("DejaVu Sans"));
    EXPECT_EQ(font->bitmap.frameTotal, 0);
    ASSERT_EQ(table.count, 3 * 26 + 7);
    EXPECT_EQ(other.count, 4);  // the other holder keeps its four elements
    EXPECT_EQ(other.data[3], 90);
    const int32_t* t = table.data;
    EXPECT_EQ(t[0], 16);
    EXPECT_GE(t[1], 3);
    EXPECT_LE(t[1], 6);
    EXPECT_EQ(t[2], 65);
    EXPECT_EQ(t[3], 26);
    EXPECT_GE(t[4], 12);
    EXPECT_LE(t[4], 14);
    EXPECT_EQ(t[5], 7);
    EXPECT_EQ(t[6], 33);
    int32_t rowWidth[2] = {1, 1};
    for (int32_t i = 0; i < 26; ++i) {
        int32_t w = t[7 + i], x = t[33 + 2 * i], y = t[34 + 2 * i];
        EXPECT_GE(w, 3) << char('A' + i);
        EXPECT_LE(w, 16) << char('A' + i);
        EXPECT_EQ(x, rowWidth[i / 16]) << i;
        EXPECT_EQ(y, 1 + (i / 16) * 17) << i;
        rowWidth[i / 16] += w + 1;
        // Every glyph has ink inside its rectangle, grey with alpha 0.
        int32_t ink = 0;
        for (int32_t py = y; py < y + 16; ++py)
            for (int32_t px = x; px < x + w; ++px) {
                uint32_t p = sheetPixel(font, px, py);
                uint32_t c = p & 0xFF;
                ASSERT_EQ(p, c | c << 8 | c << 16);
                ink += c > 128;
            }
        EXPECT_GT(ink, 8) << char('A' + i);
    }
    EXPECT_EQ(font->bitmap.width, std::max(rowWidth[0], rowWidth[1]));
    EXPECT_EQ(font->bitmap.height, 2 * 17 + 1);

    // The glyph table draws the text; its width is the sum of the glyphs'.
    brushSetTexture(font);
    textSetFont(table);
    EXPECT_EQ(width("AB"), t[7] + t[8]);

    SharedArray<int32_t> square = intArray({16, 0, 65, 90});
    Texture* powers = fontCreate(square, "DejaVu Sans", {true, false, true});
    ASSERT_NE(powers, nullptr);
    EXPECT_EQ(powers->bitmap.height, 64);
    EXPECT_TRUE(powers->bitmap.powerOfTwo);
    arrayRelease(square);
    arrayRelease(other);
}

// A face the window system cannot open is named by the driver that opens
// faces; the dummy driver opens none by design and says nothing.
TEST_F(TextScreen, AFaceThatDoesNotOpenIsNamed) {
    static const FontDriver refusing = {"refusing", [](const SystemFontRequest&) -> SystemFont* { return nullptr; },
                                        nullptr, nullptr, nullptr, nullptr};
    const struct {
        const FontDriver* driver;
        const char* printed;
    } cases[] = {
        {&refusing, "warning: no font Nowhere Sans of height 16 can be opened (new:font)\n"},
        {&fontsDummy, ""},
    };
    const FontDriver* kept = fontDriver;
    for (const auto& c : cases) {
        DiagCapture capture;
        fontDriver = c.driver;
        SharedArray<int32_t> table = intArray({16, 0, 65, 90});
        EXPECT_EQ(fontCreate(table, "Nowhere Sans", {false, false, false}), nullptr);
        arrayRelease(table);
        EXPECT_EQ(capture.take(), c.printed) << c.driver->name;
    }
    fontDriver = kept;
}

TEST_F(TextScreen, WindowSystemFontRefusesBadTables) {
    struct Case {
        std::vector<int32_t> table;
    };
    const Case cases[] = {
        {{16, 0, 65}},              // fewer than four elements
        {{16, 0, 66, 65}},          // last before first
        {{16, 0, -1, 65}},          // a negative first code
        {{16, 0, 32, 256}},         // a code above one byte
        {{16, 0, INT32_MIN, INT32_MAX}},
        {{1 << 30, 0, 65, 90}},     // no face is made that large
    };
    for (const Case& c : cases) {
        SharedArray<int32_t> table = intArray(c.table);
        EXPECT_EQ(fontCreate(table, "DejaVu Sans", {}), nullptr) << c.table[2] << ".." << (c.table.size() > 3 ? c.table[3] : 0);
        EXPECT_EQ(size_t(table.count), c.table.size());
        arrayRelease(table);
    }
    EXPECT_EQ(textureList.head, nullptr);
}

}  // namespace
