#include "objects/text_console.h"

#include <cstring>

#include "core/hooks.h"
#include "core/memory.h"
#include "core/int_math.h"
#include "core/object_table.h"
#include "render/brush.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/texture.h"
#include "script/engine_kinds.h"

ConsoleList consoleList;

// Cursor arithmetic runs in 64 bits and is stored back saturated: a cursor
// placed near the end of the integer range keeps counting without wrapping.
static int32_t saturate(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

static bool rowInGrid(const TextConsole* console) {
    return console->cursorRow >= 0 && console->cursorRow < console->rows;
}

static size_t cellIndex(const TextConsole* console, int32_t column, int32_t row) {
    return size_t(row) * size_t(console->columns) + size_t(column);
}

// Cells column .. end - 1 of the cursor row become the byte in the current colour.
static void consoleFillCells(TextConsole* console, int32_t column, int32_t end, uint8_t fill) {
    if (end <= column) return;
    size_t at = cellIndex(console, column, console->cursorRow);
    memset(console->chars + at, fill, size_t(end - column));
    memset(console->colours + at, int8_t(console->currentColour), size_t(end - column));
}

// Every colour entry is white on opaque black, and the stops lie one tab
// step apart.
constexpr TextConsole consoleDefaultsBuilt() {
    TextConsole c = {
        .name = 0,
        .chars = nullptr, .colours = nullptr,
        .columns = 0, .rows = 0,
        .x = 0, .y = 0,
        .width = 256, .height = 256,
        .viewColumn = 0, .viewRow = 0,
        .autoscroll = 0,
        .colourEntries = {},
        .tabStops = {},
        .tabStep = 2,
        .cursorColumn = 0, .cursorRow = 0,
        .tabIndex = 0,
        .currentColour = 0,
        .opacity = 1.0f,
        .fastRender = 0,
        .visible = 1,
        .wrap = 0,
        .next = nullptr,
        .font = 0,
        .cellHeight = consoleDefaultCellHeight, .cellWidth = consoleDefaultCellWidth,
        .handle = 0,
    };
    for (ConsoleColour& entry : c.colourEntries) entry = {{0, 0, 0, 255}, {255, 255, 255}};
    for (int32_t i = 0; i < consoleTabStopCount; ++i) c.tabStops[i] = (i + 1) * c.tabStep;
    return c;
}

constexpr TextConsole consoleDefaults = consoleDefaultsBuilt();

// The handle stays: it belongs to the object table, not to the settings.
void consoleInit(TextConsole* console) {
    uint32_t handle = console->handle;
    *console = consoleDefaults;
    console->handle = handle;
}

TextConsole* createConsole(Atom name, int32_t columns, int32_t rows) {
    if (columns < 1 || rows < 1 || columns > consoleMaxSide || rows > consoleMaxSide) return nullptr;
    int64_t cells = int64_t(columns) * rows;
    if (cells > consoleMaxCells) return nullptr;
    auto* console = static_cast<TextConsole*>(
        memAlloc(int32_t(sizeof(TextConsole)), memFlagZeroFill, blockList.defaultShift));
    memSetKind(console, kindConsole);
    consoleInit(console);
    console->name = name;
    console->columns = columns;
    console->rows = rows;
    console->chars = static_cast<uint8_t*>(memAllocDefault(int32_t(cells)));
    console->colours = static_cast<int8_t*>(memAllocDefault(int32_t(cells)));
    memset(console->chars, ' ', size_t(cells));
    memset(console->colours, 0, size_t(cells));
    console->handle = objectTableAdd(console);
    if (consoleList.tail) consoleList.tail->next = console;
    else consoleList.head = console;
    consoleList.tail = console;
    return console;
}

void consoleClear(TextConsole* console) {
    if (!console) return;
    size_t cells = size_t(console->columns) * size_t(console->rows);
    memset(console->chars, ' ', cells);
    memset(console->colours, 0, cells);
    console->cursorColumn = 0;
    console->cursorRow = 0;
    console->tabIndex = 0;
    console->currentColour = 0;
    if (console->autoscroll) {
        console->viewColumn = 0;
        console->viewRow = 0;
    }
}

void consoleWriteRun(TextConsole* console, const char* text, int32_t length) {
    if (!console || !text || length <= 0) return;
    int64_t c = console->cursorColumn;
    console->cursorColumn = saturate(c + length);  // the cursor counts what is dropped too
    if (!rowInGrid(console) || c >= console->columns) return;
    if (c < 0) {
        if (-c >= length) return;
        text += -c;
        length -= int32_t(-c);
        c = 0;
    }
    int32_t n = length < console->columns - int32_t(c) ? length : console->columns - int32_t(c);
    size_t at = cellIndex(console, int32_t(c), console->cursorRow);
    memcpy(console->chars + at, text, size_t(n));
    memset(console->colours + at, int8_t(console->currentColour), size_t(n));
}

void consoleBlankTo(TextConsole* console, int32_t column) {
    if (!console) return;
    int32_t c = console->cursorColumn;
    console->cursorColumn = column;
    if (!rowInGrid(console)) return;
    int32_t start = c > 0 ? c : 0;
    int32_t end = column < console->columns ? column : console->columns;
    consoleFillCells(console, start, end, ' ');
}

void consoleFillRow(TextConsole* console, uint8_t fill) {
    if (!console) return;
    int32_t c = console->cursorColumn;
    console->cursorColumn = console->columns;
    if (!rowInGrid(console)) return;
    consoleFillCells(console, c > 0 ? c : 0, console->columns, fill);
}

void consoleScroll(TextConsole* console) {
    if (!console) return;
    size_t rowBytes = size_t(console->columns);
    size_t moved = rowBytes * size_t(console->rows - 1);
    // The last row keeps its text until something overwrites it.
    memmove(console->chars, console->chars + rowBytes, moved);
    memmove(console->colours, console->colours + rowBytes, moved);
    console->cursorColumn = 0;
    console->cursorRow = console->rows - 1;
}

void consoleNewline(TextConsole* console) {
    if (!console) return;
    if (rowInGrid(console) && console->cursorColumn < console->columns)
        consoleBlankTo(console, console->columns);
    console->cursorRow = saturate(int64_t(console->cursorRow) + 1);
    console->cursorColumn = 0;
    console->tabIndex = 0;
    if (console->cursorRow >= console->rows) consoleScroll(console);
    if (console->autoscroll) {
        int32_t cell = console->cellHeight > 0 ? console->cellHeight : consoleDefaultCellHeight;
        int64_t visibleRows = console->height / cell;
        if (console->cursorRow >= int64_t(console->viewRow) + visibleRows)
            console->viewRow = saturate(console->cursorRow - visibleRows + 1);
    }
}

int32_t consoleTabColumn(const TextConsole* console, int64_t k) {
    if (k < consoleTabStopCount) return console->tabStops[k];
    return saturate((k + 1) * int64_t(console->tabStep));
}

static void consoleMoveToStop(TextConsole* console, int64_t k) {
    int32_t target = consoleTabColumn(console, k);
    // A stop left of the cursor moves it back; later text overwrites.
    if (console->cursorColumn > target) console->cursorColumn = target;
    else consoleBlankTo(console, target);
    console->tabIndex = saturate(k);
}

void consoleTab(TextConsole* console) {
    if (!console) return;
    consoleMoveToStop(console, int64_t(console->tabIndex) + 1);
}

void consoleTabTo(TextConsole* console, int32_t k) {
    if (!console || k < 0) return;
    consoleMoveToStop(console, k);
}

// A run on a console that wraps: every row ends at its last blank that fits.
static void consoleWriteWrapped(TextConsole* console, const char* text, int32_t length) {
    while (length > 0) {
        int64_t room = int64_t(console->columns) - console->cursorColumn;
        if (length <= room) {
            consoleWriteRun(console, text, length);
            return;
        }
        if (room <= 0) {  // a tab or an earlier run left the cursor at the edge
            consoleNewline(console);
            continue;
        }
        // text[room] is the first character that does not fit: a blank there
        // ends a row that fits exactly. A blank that opens the run breaks only
        // where earlier text stands before it in the row.
        int32_t least = console->cursorColumn > 0 ? 0 : 1;
        int32_t blank = int32_t(room);
        while (blank >= least && text[blank] != ' ') --blank;
        int32_t take = blank >= least ? blank : int32_t(room);
        consoleWriteRun(console, text, take);
        consoleNewline(console);
        if (blank >= least) ++take;
        text += take;
        length -= take;
    }
}

static void consolePrintRun(TextConsole* console, const char* text, int32_t length) {
    if (console->wrap) consoleWriteWrapped(console, text, length);
    else consoleWriteRun(console, text, length);
}

void consolePrint(TextConsole* console, const char* text, int32_t length) {
    if (!console || !text || length <= 0) return;
    int32_t runStart = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c != '\t' && c != '\n') continue;
        consolePrintRun(console, text + runStart, i - runStart);
        if (c == '\t') consoleTab(console);
        else consoleNewline(console);
        runStart = i + 1;
    }
    consolePrintRun(console, text + runStart, length - runStart);
}

void consoleSetFont(TextConsole* console, Texture* font) {
    if (!console) return;
    console->font = textureHandle(font);
    console->cellWidth = consoleDefaultCellWidth;
    console->cellHeight = consoleDefaultCellHeight;
    if (!font) return;
    static const uint8_t space = ' ';
    int32_t width = fontTextWidth(font, &space, 1);
    int32_t height = fontLineHeight(font);
    // A font without a measure keeps the default cell: drawing divides by it.
    if (width > 0 && height > 0) {
        console->cellWidth = width;
        console->cellHeight = height;
    }
}

Texture* consoleFont(TextConsole* console) {
    if (!console || !console->font) return nullptr;
    Texture* font = textureFromHandle(console->font);
    if (font && font->bitmap.pixels) return font;
    consoleSetFont(console, nullptr);
    return nullptr;
}

static uint32_t colourWord(int32_t a, int32_t r, int32_t g, int32_t b) {
    return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

static int32_t clampCoordinate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

struct ConsoleDrawWords {
    Atom alpha, top, fill, mul;
};

const ConsoleDrawWords& consoleDrawWords() {
    return atomsInterned<ConsoleDrawWords>("alpha", "top", "fill", "mul");
}

// A background fill in the colour entry's background under the console's
// opacity: plain copy when that is fully opaque, else the "alpha" blend.
static void consoleFillBackground(const TextConsole* console, const ConsoleColour& entry,
                                  const ConsoleDrawWords& words, int64_t x0, int64_t y0, int64_t x1,
                                  int64_t y1) {
    int32_t a = floatToInt(double(float(entry.background[3]) * console->opacity));
    brushSelect(nullptr);  // a plain brush: the text's tint stays out of the fill
    brushSetRenderer(0);
    brushSetBlending(a == 255 ? 0 : words.alpha);
    rectFill(clampCoordinate(x0), clampCoordinate(y0), clampCoordinate(x1), clampCoordinate(y1),
             colourWord(a, entry.background[0], entry.background[1], entry.background[2]));
}

// The letters' brush: the font under a nested "fill" node that multiplies
// each cell by the draw colour before the "alpha" blend puts it on the
// target. Built once and compiled once; each run only sets the colour.
static Brush* consoleTextBrush(const ConsoleDrawWords& words) {
    if (consoleList.textBrush) return consoleList.textBrush;
    static Brush brush;
    brushInitRecord(&brush);
    brushSelect(&brush);
    brushSetBlending(words.alpha);
    brushNest(0);
    brushSetRenderer(words.fill);
    brushSetBlending(words.mul);
    brushSelect(nullptr);
    return consoleList.textBrush = &brush;
}

// The font's cells tinted with the entry's foreground, premultiplied by the
// console's opacity. A white foreground at full opacity would leave the
// font's own pixels, so those letters go straight from the font, a third of
// the work per row.
static void consoleSetTextColour(const TextConsole* console, const ConsoleColour& entry,
                                 const ConsoleDrawWords& words, Texture* font) {
    int32_t a = floatToInt(double(console->opacity * 255.0f));
    const int32_t* fg = entry.foreground;
    bool plain = a == 255 && (fg[0] & 0xFF) == 255 && (fg[1] & 0xFF) == 255 && (fg[2] & 0xFF) == 255;
    auto scaled = [a](int32_t c) { return (c & 0xFF) * a / 255; };
    brushSelect(plain ? nullptr : consoleTextBrush(words));
    brushSetTexture(font);
    if (plain) {
        brushSetRenderer(0);
        brushSetBlending(words.alpha);
    }
    renderSetColor(colourWord(a, scaled(fg[0]), scaled(fg[1]), scaled(fg[2])));
}

static const ConsoleColour& consoleEntry(const TextConsole* console, int32_t index) {
    return console->colourEntries[index < 0 ? 0 : index >= consoleColourCount ? consoleColourCount - 1 : index];
}

// One row's cells from column to end as runs of one colour index.
static void consoleDrawRow(const TextConsole* console, const ConsoleDrawWords& words, Texture* font, int32_t row,
                           int32_t columnEnd) {
    const uint8_t* chars = console->chars + size_t(row) * size_t(console->columns);
    const int8_t* colours = console->colours + size_t(row) * size_t(console->columns);
    int64_t y0 = int64_t(row - console->viewRow) * console->cellHeight;
    int32_t run = console->viewColumn;
    while (run < columnEnd) {
        int32_t end = run + 1;
        if (console->fastRender) end = columnEnd;
        else
            while (end < columnEnd && colours[end] == colours[run]) ++end;
        int64_t x0 = int64_t(run - console->viewColumn) * console->cellWidth;
        if (!console->fastRender) {
            const ConsoleColour& entry = consoleEntry(console, colours[run]);
            consoleFillBackground(console, entry, words, x0, y0, x0 + int64_t(end - run) * console->cellWidth,
                                  y0 + console->cellHeight);
            consoleSetTextColour(console, entry, words, font);
        }
        textDraw(chars + run, end - run, clampCoordinate(x0), clampCoordinate(y0));
        run = end;
    }
}

void consoleDraw(TextConsole* console) {
    if (!console || !console->visible) return;
    renderStateReset();
    viewportSet(console->x, console->y, clampCoordinate(int64_t(console->x) + console->width),
                clampCoordinate(int64_t(console->y) + console->height));
    originSet(console->x, console->y);

    const ConsoleDrawWords& words = consoleDrawWords();
    Texture* font = consoleFont(console);
    if (!font) font = textureFromHandle(consoleList.defaultFont);
    brushSetTexture(font);
    textSetAlignment(words.top);
    textSetFont({});
    textSetSpacing(0, 0, 0);

    if (console->viewColumn < 0) console->viewColumn = 0;
    if (console->viewRow < 0) console->viewRow = 0;
    int32_t cellWidth = console->cellWidth > 0 ? console->cellWidth : consoleDefaultCellWidth;
    int32_t cellHeight = console->cellHeight > 0 ? console->cellHeight : consoleDefaultCellHeight;
    console->cellWidth = cellWidth;
    console->cellHeight = cellHeight;
    int64_t columnEnd = int64_t(console->width / cellWidth) + console->viewColumn + 1;
    int64_t rowEnd = int64_t(console->height / cellHeight) + console->viewRow + 1;
    if (columnEnd > console->columns) columnEnd = console->columns;
    if (rowEnd > console->rows) rowEnd = console->rows;
    for (int32_t row = console->viewRow; row < rowEnd; ++row) consoleDrawRow(console, words, font, row, int32_t(columnEnd));
    // The letters' brush keeps no texture that may be freed before the next draw.
    if (brushCurrent() == consoleList.textBrush) brushSetTexture(nullptr);

    // What the cells left uncovered gets entry 0's background.
    int64_t coveredWidth = (columnEnd - console->viewColumn) * cellWidth;
    int64_t coveredHeight = (rowEnd - console->viewRow) * cellHeight;
    if (coveredWidth < 0) coveredWidth = 0;
    if (coveredHeight < 0) coveredHeight = 0;
    if (console->fastRender) {
        brushSetRenderer(0);
        rectFill(clampCoordinate(coveredWidth), 0, console->width, console->height, 0);
        rectFill(0, clampCoordinate(coveredHeight), clampCoordinate(coveredWidth), console->height, 0);
    } else {
        const ConsoleColour& entry = console->colourEntries[0];
        consoleFillBackground(console, entry, words, coveredWidth, 0, console->width, console->height);
        consoleFillBackground(console, entry, words, 0, coveredHeight, coveredWidth, console->height);
    }
    renderStateReset();
}

void drawConsoles() { drawConsolesUnder(nullptr); }

void drawConsolesUnder(TextConsole* topmost) {
    renderSetTarget(nullptr);
    consoleList.defaultFont = textureHandle(textureFindByName(atomIntern("SYSTEM_FONT")));
    for (TextConsole* console = consoleList.head; console; console = console->next)
        if (console != topmost) consoleDraw(console);
    consoleDraw(topmost);
}

// FNV-1a over the bytes given, continued from hash.
static uint64_t digestBytes(uint64_t hash, const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t consolesDigest() {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const TextConsole* c = consoleList.head; c; c = c->next) {
        if (!c->visible) continue;
        const int32_t place[] = {c->x, c->y, c->width, c->height, c->viewColumn, c->viewRow, c->columns, c->rows};
        hash = digestBytes(hash, &c, sizeof c);
        hash = digestBytes(hash, place, sizeof place);
        hash = digestBytes(hash, c->colourEntries, sizeof c->colourEntries);
        hash = digestBytes(hash, &c->opacity, sizeof c->opacity);
        hash = digestBytes(hash, &c->fastRender, sizeof c->fastRender);
        hash = digestBytes(hash, &c->font, sizeof c->font);
        size_t cells = size_t(c->columns) * size_t(c->rows);
        hash = digestBytes(hash, c->chars, cells);
        hash = digestBytes(hash, c->colours, cells);
    }
    return hash;
}

static void consolePrintHook(void* console, const char* text, int32_t length) {
    consolePrint(static_cast<TextConsole*>(console), text, length);
}

void textConsoleInstall() { coreHooks.consolePrint = consolePrintHook; }
