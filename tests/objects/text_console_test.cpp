/*
 * Drives text consoles at two levels: as grids of characters with a cursor, and as pixels in a
 * small screen buffer. The grid tests print text, move the cursor and compare rows, cursor and
 * view, with and without wrapping; others cover the digest of what is visible, the size limits and
 * printing through a log sink. The drawing tests render consoles with the built-in font and work
 * out the expected pixels from the console's cells and the font's bitmap. Consoles stay on one
 * shared list after a test ends, so tests that draw or take a digest first hide those already
 * there.
 */
#include "objects/text_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/log_sink.h"
#include "core/object_table.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/texture.h"
#include "script/engine_kinds.h"
#include "tests/objects/objects_install_support.h"

namespace {

// The grid is stored row after row with no terminator, so the length is given explicitly; a NUL
// printed into a cell stays part of the row.
std::string consoleRow(const TextConsole* console, int32_t row) {
    return std::string(reinterpret_cast<const char*>(console->chars) + size_t(row) * size_t(console->columns),
                       size_t(console->columns));
}

// A step of a case: text to print, or one of the cursor operations.
struct Step {
    enum Kind { print, tabTo, clear, fillRow } kind;
    std::string text;
    int32_t number = 0;
};
Step printed(std::string text) { return {Step::print, std::move(text)}; }

struct ConsoleCase {
    const char* what;
    int32_t columns, rows;
    std::vector<Step> steps;
    std::vector<std::string> expectRows;  // empty: rows not checked
    int32_t expectColumn, expectRow;
    // Set-up before the steps.
    int32_t caretColumn = 0, caretRow = 0;
    bool autoscroll = false;
    int32_t height = 256;
    int32_t viewRow = 0;
    int32_t expectViewRow = 0;
};

TEST(TextConsole, CursorTabWrapAndScroll) {
    // Stops lie two columns apart and stop k is at (k + 1) x 2. The first tab of a print goes to
    // stop 1, column 4, wherever the cursor is: after "ab" it moves on, after "abcdef" it moves
    // back. Three tabs in a row therefore end at column 8, even on a grid of 4 columns.
    const ConsoleCase cases[] = {
        {"two letters, a tab and a third: the tab goes to stop 1", 10, 2, {printed("ab\tc")},
         {"ab  c     ", "          "}, 5, 0},
        {"a stop left of the cursor moves it back, later text overwrites", 10, 1, {printed("abcdef\tX")},
         {"abcdXf    "}, 5, 0},
        {"successive tabs take the next stops, past the last column", 4, 1, {printed("\t\t\t")},
         {"    "}, 8, 0},
        {"a long line is cut; the cursor keeps counting; newline starts at 0", 4, 2,
         {printed("abcdefg")}, {"abcd", "    "}, 7, 0},
        {"...and a newline after it", 4, 2, {printed("abcdefg\nxy")}, {"abcd", "xy  "}, 2, 1},
        {"a newline blanks right of the cursor", 4, 2, {printed("abcd"), {Step::tabTo, "", 0}, printed("\n")},
         {"ab  ", "    "}, 0, 1},
        {"a newline on the last row scrolls; the last row keeps its text", 4, 2,
         {printed("ab\ncdef\n")}, {"cdef", "cdef"}, 0, 1},
        {"...until overwritten", 4, 2, {printed("ab\ncdef\nx")}, {"cdef", "xdef"}, 1, 1},
        {"...and the next newline blanks right of the cursor", 4, 2, {printed("ab\ncdef\nx\n")},
         {"x   ", "x   "}, 0, 1},
        {"carriage return and NUL are characters", 4, 1, {printed(std::string("a\rb\0", 4))},
         {std::string("a\rb\0", 4)}, 4, 0},
        {"text left of column 0 is dropped", 4, 1, {printed("abcd")}, {"cd  "}, 2, 0, -2, 0},
        {"a row outside the grid writes nothing but moves the cursor", 4, 2, {printed("ab")},
         {"    ", "    "}, 2, 5, 0, 5},
        {"a cursor near the integer limit saturates, writing nothing", 4, 1, {printed("abc")},
         {"    "}, INT_MAX, 0, INT_MAX - 1, 0},
        {"tab to a stop of the table, counted from 0", 10, 1, {printed("a"), {Step::tabTo, "", 2}},
         {"a         "}, 6, 0},
        {"tab to a stop beyond the table: (k + 1) x step", 10, 1, {{Step::tabTo, "", 20}},
         {"          "}, 42, 0},
        {"a negative stop does nothing", 10, 1, {printed("ab"), {Step::tabTo, "", -3}}, {"ab        "},
         2, 0},
        {"a huge stop saturates", 10, 1, {{Step::tabTo, "", INT_MAX}}, {"          "}, INT_MAX, 0},
        {"fill the rest of a row", 5, 1, {printed("ab"), {Step::fillRow, "", '-'}}, {"ab---"}, 5, 0},
        {"clear: blank grid, cursor home, view kept without autoscroll", 4, 2,
         {printed("ab\ncd"), {Step::clear, ""}}, {"    ", "    "}, 0, 0, 0, 0, false, 256, 3, 3},
        {"clear with autoscroll sends the view home", 4, 2, {printed("ab"), {Step::clear, ""}}, {}, 0, 0, 0,
         0, true, 256, 3, 0},
        {"autoscroll: 40 visible rows, the view stays at 0 up to row 39", 4, 60,
         {printed(std::string(39, '\n'))}, {}, 0, 39, 0, 0, true, 640, 0, 0},
        {"autoscroll: at row 40 the view follows the cursor", 4, 60, {printed(std::string(45, '\n'))},
         {}, 0, 45, 0, 0, true, 640, 0, 6},
        {"without autoscroll the view stays", 4, 60, {printed(std::string(45, '\n'))}, {}, 0, 45, 0, 0,
         false, 640, 0, 0},
        {"autoscroll after scrolling the grid", 4, 3, {printed(std::string(10, '\n'))}, {}, 0, 2, 0, 0,
         true, 32, 0, 1},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TextConsole* console = createConsole(atomIntern("case"), c.columns, c.rows);
        ASSERT_NE(console, nullptr);
        // The cursor may be placed outside the grid. From column -2 the first two letters of
        // "abcd" fall outside and the row reads "cd"; from INT_MAX - 1 three letters stop the
        // count at INT_MAX instead of overflowing it.
        console->cursorColumn = c.caretColumn;
        console->cursorRow = c.caretRow;
        console->autoscroll = c.autoscroll;
        console->height = c.height;
        console->viewRow = c.viewRow;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            // The size is passed along, so the text may hold a NUL, which takes a cell like any
            // other character.
            case Step::print: consolePrint(console, step.text.data(), int32_t(step.text.size())); break;
            case Step::tabTo: consoleTabTo(console, step.number); break;
            case Step::clear: consoleClear(console); break;
            // Fills from the cursor to the end of the row: after "ab" on 5 columns three cells
            // change and the cursor ends at 5.
            case Step::fillRow: consoleFillRow(console, uint8_t(step.number)); break;
            }
        }
        // After a scroll the last row still holds its old text: on a 4 x 2 grid "ab", "cdef" and a
        // newline leave "cdef" in both rows. A later newline blanks from the cursor on, so
        // printing "x" and a newline turns both into "x".
        for (size_t r = 0; r < c.expectRows.size(); ++r) EXPECT_EQ(consoleRow(console, int32_t(r)), c.expectRows[r]) << r;
        EXPECT_EQ(console->cursorColumn, c.expectColumn);
        EXPECT_EQ(console->cursorRow, c.expectRow);
        // The visible rows are the height divided by the cell height of 16. A height of 640 shows
        // 40 rows, so a cursor on row 45 puts the view at 45 - 39 = 6; a height of 32 shows 2, so
        // a cursor on row 2 puts it at 1.
        EXPECT_EQ(console->viewRow, c.expectViewRow);
    }
}

// A console that wraps keeps every character of a long line in its grid.
TEST(TextConsole, AWrappingConsoleBreaksLongLinesAtBlanks) {
    struct Case {
        const char* what;
        int32_t columns;
        std::vector<std::string> printed;  // each printed on its own
        std::vector<std::string> expectRows;
        int32_t expectColumn, expectRow;
    } cases[] = {
        {"a line that fits stays in its row", 10, {"hello"}, {"hello     ", "          "}, 5, 0},
        {"the last blank that fits ends the row and is dropped", 10, {"one two three four"},
         {"one two   ", "three four", "          "}, 10, 1},
        {"a blank just past the edge ends a full row", 10, {"abcdefghij klm"}, {"abcdefghij", "klm       "}, 3, 1},
        {"a word longer than a row is cut at the last column", 10, {"abcdefghijklmnop"},
         {"abcdefghij", "klmnop    "}, 6, 1},
        {"a line wraps as often as it needs", 8, {"aaa bbb ccc ddd eee"},
         {"aaa bbb ", "ccc ddd ", "eee     "}, 3, 2},
        {"a blank opening a later run breaks after the earlier text", 10, {"abcdef", " ghijk"},
         {"abcdef    ", "ghijk     "}, 5, 1},
        {"a run after a full row starts the next one", 4, {"abcd", "ef"}, {"abcd", "ef  "}, 2, 1},
        {"a line feed after a full row starts one row only", 4, {"abcd\nef"}, {"abcd", "ef  "}, 2, 1},
        {"blanks at a break are kept but the one broken at", 6, {"ab  cd  ef"}, {"ab  cd", " ef   "}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four rows are enough for every case, so wrapping never scrolls the grid and row 0 stays
        // the first row printed.
        TextConsole* console = createConsole(atomIntern("wrapping"), c.columns, 4);
        ASSERT_NE(console, nullptr);
        console->wrap = 1;
        for (const std::string& text : c.printed) consolePrint(console, text.data(), int32_t(text.size()));
        for (size_t r = 0; r < c.expectRows.size(); ++r) EXPECT_EQ(consoleRow(console, int32_t(r)), c.expectRows[r]) << r;
        EXPECT_EQ(console->cursorColumn, c.expectColumn);
        EXPECT_EQ(console->cursorRow, c.expectRow);
    }
}

// The digest changes exactly when what the visible consoles show changes: a
// window that shows only consoles redraws by it.
TEST(TextConsole, TheDigestFollowsWhatTheVisibleConsolesShow) {
    // Consoles from earlier tests are still listed, and a visible one would be part of the digest.
    for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
    TextConsole* shown = createConsole(atomIntern("shown"), 8, 4);
    TextConsole* hidden = createConsole(atomIntern("hidden"), 8, 4);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    hidden->visible = 0;
    // The cases run on the same two consoles and build on each other, so their order matters: the
    // hidden console is printed into first and shown afterwards.
    struct Case {
        const char* what;
        void (*change)(TextConsole* shown, TextConsole* hidden);
        bool changes;
    } cases[] = {
        {"nothing", [](TextConsole*, TextConsole*) {}, false},
        {"text printed", [](TextConsole* s, TextConsole*) { consolePrint(s, "a", 1); }, true},
        {"text printed over the same text", [](TextConsole* s, TextConsole*) {
             // The case before left "a" in column 0 and the cursor at 1. Printing it again from
             // column 0 ends in exactly that state, so the digest must stay the same.
             s->cursorColumn = 0;
             consolePrint(s, "a", 1);
         }, false},
        {"a colour changed", [](TextConsole* s, TextConsole*) { s->colourEntries[0].foreground[0] = 7; }, true},
        {"moved", [](TextConsole* s, TextConsole*) { s->x += 3; }, true},
        {"the view scrolled", [](TextConsole* s, TextConsole*) { s->viewRow = 1; }, true},
        {"a hidden console printed into", [](TextConsole*, TextConsole* h) { consolePrint(h, "zz", 2); }, false},
        {"a hidden console shown", [](TextConsole*, TextConsole* h) { h->visible = 1; }, true},
        {"a shown console hidden", [](TextConsole* s, TextConsole*) { s->visible = 0; }, true},
    };
    for (const Case& c : cases) {
        uint64_t before = consolesDigest();
        c.change(shown, hidden);
        EXPECT_EQ(consolesDigest() != before, c.changes) << c.what;
    }
    // Both stay on the list after the test, so they are hidden for whatever draws or takes a
    // digest next.
    shown->visible = hidden->visible = 0;
}

TEST(TextConsole, CellsTakeTheLowByteOfTheCurrentColour) {
    TextConsole* console = createConsole(0, 6, 2);
    ASSERT_NE(console, nullptr);
    console->currentColour = 3;
    consolePrint(console, "ab", 2);
    // Only the low byte reaches the cells, so 0x105 is stored as 5.
    console->currentColour = 0x105;
    consolePrint(console, "c\n", 2);  // the newline blanks in colour 5 too
    const int8_t expected[6] = {3, 3, 5, 5, 5, 5};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(console->colours[i], expected[i]) << i;
    // Index 6 is the first cell of row 1. The newline colours the rest of the row it leaves and
    // does not touch the one it enters.
    EXPECT_EQ(console->colours[6], 0);
}

TEST(TextConsole, CreationChecksTheGridSize) {
    struct Case {
        int32_t columns, rows;
        bool made;
    };
    // Each side may be at most 4096, and the product is limited too: 4096 x 1024 cells are made,
    // 4096 x 4096 are refused. 65536 x 65536 is 2 to the power of 32, which is 0 in 32 bits, so a
    // check of a 32-bit product alone would let it through.
    const Case cases[] = {
        {1, 1, true},         {0, 5, false},           {5, 0, false},          {-3, 4, false},
        {4096, 1024, true},   {4097, 1, false},        {1, 4097, false},       {4096, 4096, false},
        {INT_MAX, 2, false},  {65536, 65536, false},
    };
    // Counted before and after, because a refused console must not leave an entry on the list.
    int32_t listed = 0;
    for (TextConsole* c = consoleList.head; c; c = c->next) ++listed;
    for (const Case& c : cases) {
        TextConsole* console = createConsole(atomIntern("size"), c.columns, c.rows);
        EXPECT_EQ(console != nullptr, c.made) << c.columns << " x " << c.rows;
        if (!console) continue;
        ++listed;
        EXPECT_EQ(consoleList.tail, console);
        EXPECT_EQ(objectKindOf(console), int32_t(kindConsole));
        EXPECT_EQ(objectTableGet(console->handle), console);
        // The last cell is read, so a grid allocated or blanked short would show; the index is
        // worked out in 64 bits.
        EXPECT_EQ(console->chars[int64_t(c.columns) * c.rows - 1], ' ');
        // The table's last stop follows the same rule as the others: (15 + 1) x 2 = 32.
        EXPECT_EQ(console->tabStops[15], 32);
        EXPECT_EQ(console->cellWidth, 8);
        EXPECT_EQ(console->cellHeight, 16);
    }
    int32_t now = 0;
    for (TextConsole* c = consoleList.head; c; c = c->next) ++now;
    EXPECT_EQ(now, listed);
}

TEST(TextConsole, LogSinksPrintIntoTheirConsole) {
    objectstest::install();
    TextConsole* console = createConsole(atomIntern("error"), 8, 2);
    ASSERT_NE(console, nullptr);
    LogSink* sink = logSinkCreate();
    sink->console = console;
    // The text passes through the core print hook to the console's own print, so tabs and line
    // feeds act as usual: "log" ends at column 3 and the tab moves to column 4.
    logSinkWriteText(sink, "log\tok\nnext");
    EXPECT_EQ(consoleRow(console, 0), "log ok  ");
    EXPECT_EQ(consoleRow(console, 1), "next    ");
    // Freeing the sink leaves its console alive; the lines below go on using it.
    logSinkFree(sink);
    // Null consoles and texts are ignored by the hook itself.
    coreHooks.consolePrint(nullptr, "x", 1);
    coreHooks.consolePrint(console, nullptr, 1);
    consolePrint(console, "x", 0);
    consolePrint(console, "x", -4);
    // The cursor is still where "next" left it, so neither the null calls nor the lengths 0 and -4
    // printed anything.
    EXPECT_EQ(console->cursorColumn, 4);
}

}  // namespace

namespace {

constexpr int32_t screenW = 64, screenH = 48;

// Gives each test a 64 x 48 pixel buffer as the screen, with the render state started and the
// built-in font made. The buffer has to outlive every draw, since the render target only points
// into it.
struct ConsoleScreen : ::testing::Test {
    std::vector<uint32_t> screen;
    Texture* builtIn = nullptr;

    void SetUp() override {
        screen.assign(size_t(screenW * screenH), 0);
        // The second value is the row length in bytes, four for each pixel.
        renderGlobals.screenTarget = {screen.data(), screenW * 4, screenW, screenH};
        renderStartup();
        builtIn = systemFontCreate();
        // Earlier tests' consoles stay on the list: hide them.
        for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
    }
    void TearDown() override {
        // The consoles outlive the test, while the render state and the font they are drawn with
        // are about to go.
        for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
        renderShutdown();
        textStateFree();
    }
    uint32_t at(int32_t x, int32_t y) const { return screen[size_t(y * screenW + x)]; }
    // The built-in font's pixel (x, y) of the cell of a code.
    uint32_t glyph(const Texture* font, uint8_t code, int32_t x, int32_t y) const {
        // The font is a sheet of 16 cells a row: the high four bits of the code choose the row and
        // the low four the column. 'a' is 0x61, so its cell is in row 6, column 1.
        const Bitmap& b = font->bitmap;
        return b.pixels[size_t(((code >> 4) * b.frameHeight + y) * b.width + (code & 15) * b.frameWidth + x)];
    }
};

// "ab" in colour 1 and "cde" in colour 2 on row 0 of a 5 x 3 console at
// (4, 6) whose rectangle is 44 x 40: two and a half rows, a strip on the right.
TextConsole* makeColouredConsole() {
    TextConsole* console = createConsole(atomIntern("draw"), 5, 3);
    console->x = 4;
    console->y = 6;
    console->width = 44;
    console->height = 40;
    // An entry is the background with alpha followed by the foreground. Entry 0 is left at its
    // defaults, which the blank cells and the uncovered strip are drawn with.
    console->colourEntries[1] = {{10, 20, 30, 255}, {255, 0, 0}};
    console->colourEntries[2] = {{40, 50, 60, 255}, {0, 255, 0}};
    console->currentColour = 1;
    consolePrint(console, "ab", 2);
    console->currentColour = 2;
    consolePrint(console, "cde", 3);
    return console;
}

// Each run's cells in its entry's background, its letters in its entry's
// foreground.
TEST_F(ConsoleScreen, DrawsRunsOfColourWithTheBuiltInFont) {
    // The expected picture is worked out for every screen pixel, so a pixel drawn outside the
    // console's rectangle fails as well.
    TextConsole* console = makeColouredConsole();
    drawConsoles();
    const uint32_t background[3] = {0xFF000000u, 0xFF0A141Eu, 0xFF28323Cu};
    const uint32_t foreground[3] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u};
    for (int32_t y = 0; y < screenH; ++y) {
        for (int32_t x = 0; x < screenW; ++x) {
            int32_t cx = x - console->x, cy = y - console->y;
            uint32_t expected = 0;  // outside the console's rectangle
            if (cx >= 0 && cx < console->width && cy >= 0 && cy < console->height) {
                expected = background[0];  // blank cells and the uncovered strip
                // Five cells of 8 pixels cover 40 of the 44 columns, and the other four show entry
                // 0's background. In height 40 pixels cut the third row after 8 lines.
                if (cx < 40) {
                    int32_t column = cx / 8, row = cy / 16;
                    int32_t colour = console->colours[row * 5 + column];
                    uint8_t code = console->chars[row * 5 + column];
                    // The font's pixel is used as a mask: anything but 0 takes the foreground of
                    // the cell's colour, 0 its background.
                    expected = glyph(builtIn, code, cx % 8, cy % 16) ? foreground[colour] : background[colour];
                }
            }
            ASSERT_EQ(at(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(ConsoleScreen, OpacityAndFastRender) {
    TextConsole* console = makeColouredConsole();
    std::fill(screen.begin(), screen.end(), 0xFF808080u);
    console->opacity = 0.5f;  // backgrounds at alpha 127 through the "alpha" blend
    drawConsoles();
    // Colour 1's background (alpha 127, 10, 20, 30) over grey 128.
    auto blend = [](uint32_t s, uint32_t d) {
        uint32_t out = 0, a = s >> 24;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t v = (s >> shift & 0xFF) + (((d >> shift & 0xFF) * (256 - a)) >> 8);
            out |= (v > 255 ? 255 : v) << shift;
        }
        return out;
    };
    EXPECT_EQ(at(console->x, console->y), blend(0x7F0A141Eu, 0xFF808080u));
    // The last pixel inside the rectangle, in the strip without cells, still gets entry 0's
    // background; one column further the grey is untouched.
    EXPECT_EQ(at(console->x + 43, console->y + 39), blend(0x7F000000u, 0xFF808080u));
    EXPECT_EQ(at(console->x + 44, console->y), 0xFF808080u);
    // Its red letters at half opacity over that background.
    int32_t ink = 0;
    while (!glyph(builtIn, 'a', ink % 8, ink / 8)) ++ink;
    // Two blends in drawing order: the background goes over the grey first, then the letter over
    // that result. The letter's red is scaled to 127 along with its alpha.
    EXPECT_EQ(at(console->x + ink % 8, console->y + ink / 8), blend(0x7F7F0000u, blend(0x7F0A141Eu, 0xFF808080u)));

    console->fastRender = 1;  // no backgrounds: the font's cells are copied as they are
    std::fill(screen.begin(), screen.end(), 0xFF808080u);
    drawConsoles();
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(at(console->x + x, console->y + y), glyph(builtIn, uint8_t("abcde"[x / 8]), x % 8, y)) << x << "," << y;
    EXPECT_EQ(at(console->x + 41, console->y), 0u);  // the strip gets colour word 0
    console->visible = 0;
    std::fill(screen.begin(), screen.end(), 0xFF808080u);
    drawConsoles();
    EXPECT_EQ(at(console->x, console->y), 0xFF808080u);
}

// A font texture of 4 x 8 cells, 16 columns by 8 rows of frames.
Texture* makeSmallFont(Atom library) {
    Texture* font = textureCreate(64, 64, atomIntern("small"), nullptr);
    font->library = library;
    for (int32_t i = 0; i < 64 * 64; ++i) font->bitmap.pixels[i] = 0xFF00FF00u;
    bitmapSetFrameGrid(&font->bitmap, 4, 8, 0, 0);
    return font;
}

TEST_F(ConsoleScreen, AConsoleOutlivesItsFont) {
    enum Free { freeAll, freeLibrary, dropPixels };
    // Each way of losing the font gets a new console and a new font; the text is printed while the
    // small font is still set.
    for (Free how : {freeAll, freeLibrary, dropPixels}) {
        SCOPED_TRACE(int(how));
        Atom library = atomIntern("fonts");
        TextConsole* console = createConsole(atomIntern("fonted"), 4, 1);
        console->width = 32;
        console->height = 16;
        Texture* font = makeSmallFont(library);
        consoleSetFont(console, font);
        EXPECT_EQ(consoleFont(console), font);
        EXPECT_EQ(console->cellWidth, 4);
        EXPECT_EQ(console->cellHeight, 8);
        consolePrint(console, "AB", 2);
        if (how == freeAll) {
            textureFreeAll();
            // Freeing every texture took the built-in font as well, so it is made again; the
            // expected pixels are read from it.
            builtIn = systemFontCreate();
        } else if (how == freeLibrary) {
            textureFreeLibrary(library);
        } else {
            textureDropPixels(font);
        }
        std::fill(screen.begin(), screen.end(), 0u);
        drawConsoles();  // with the built-in font, not the freed one
        // The console notices the loss while it draws: the stored font becomes 0 and the cell goes
        // back to 8 x 16. The checks therefore have to come after the draw. The printed letters
        // are unaffected, as the grid holds codes and not pixels.
        EXPECT_EQ(console->font, 0u);
        EXPECT_EQ(consoleFont(console), nullptr);
        EXPECT_EQ(console->cellWidth, 8);
        EXPECT_EQ(console->cellHeight, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(at(x, y), glyph(builtIn, uint8_t("AB"[x / 8]), x % 8, y) ? 0xFFFFFFFFu : 0xFF000000u)
                    << x << "," << y;
        // The next round's console sits at the same place on the screen, so this one must not be
        // drawn with it.
        console->visible = 0;
    }
}

TEST_F(ConsoleScreen, FontsWithoutACellKeepTheDefaultCell) {
    TextConsole* console = createConsole(atomIntern("cells"), 4, 4);
    Texture* flat = textureCreate(8, 8, atomIntern("flat"), nullptr);  // no frame grid: cells of 0
    consoleSetFont(console, flat);
    // The font is kept although it gives no cell size; the cell just stays at 8 x 16, so nothing
    // later divides by 0.
    EXPECT_EQ(consoleFont(console), flat);
    EXPECT_EQ(console->cellWidth, 8);
    EXPECT_EQ(console->cellHeight, 16);
    consoleSetFont(console, makeSmallFont(0));
    EXPECT_EQ(console->cellWidth, 4);
    // Taking the font away also undoes its cell size, from 4 x 8 back to the default.
    consoleSetFont(console, nullptr);
    EXPECT_EQ(console->cellWidth, 8);
    EXPECT_EQ(console->cellHeight, 16);
    console->autoscroll = 1;
    console->cellHeight = 0;  // a cell set to 0 by other means still divides safely
    // With autoscroll on, the newlines make the console work out its visible rows from the cell
    // height, which is 0 at this moment.
    consolePrint(console, "\n\n\n", 3);
    drawConsoles();
    // Drawing is what puts the default height back.
    EXPECT_EQ(console->cellHeight, 16);
    console->visible = 0;
}

}  // namespace
