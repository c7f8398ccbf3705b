#include "objects/text_console.h"

#include <cstring>

#include "core/hooks.h"
#include "core/memory.h"
#include "core/object_table.h"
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

void consoleInit(TextConsole* console) {
    console->name = 0;
    console->chars = nullptr;
    console->colours = nullptr;
    console->columns = 0;
    console->rows = 0;
    console->x = 0;
    console->y = 0;
    console->width = 256;
    console->height = 256;
    console->viewColumn = 0;
    console->viewRow = 0;
    console->autoscroll = 0;
    for (ConsoleColour& entry : console->colourEntries) entry = {{0, 0, 0, 255}, {255, 255, 255}};
    console->tabStep = 2;
    for (int32_t i = 0; i < consoleTabStopCount; ++i) console->tabStops[i] = (i + 1) * console->tabStep;
    console->cursorColumn = 0;
    console->cursorRow = 0;
    console->tabIndex = 0;
    console->currentColour = 0;
    console->opacity = 1.0f;
    console->fastRender = 0;
    console->visible = 1;
    console->next = nullptr;
    console->font = nullptr;
    console->cellHeight = consoleDefaultCellHeight;
    console->cellWidth = consoleDefaultCellWidth;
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

void consolePrint(TextConsole* console, const char* text, int32_t length) {
    if (!console || !text || length <= 0) return;
    int32_t runStart = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c != '\t' && c != '\n') continue;
        consoleWriteRun(console, text + runStart, i - runStart);
        if (c == '\t') consoleTab(console);
        else consoleNewline(console);
        runStart = i + 1;
    }
    consoleWriteRun(console, text + runStart, length - runStart);
}

static void consolePrintHook(void* console, const char* text, int32_t length) {
    consolePrint(static_cast<TextConsole*>(console), text, length);
}

void textConsoleInstall() { coreHooks.consolePrint = consolePrintHook; }
