#pragma once
// Text consoles: character-cell windows with a grid of characters and colour
// indices, a cursor, sixteen colour entries and tab stops, drawn over the
// finished scene. Consoles live on one list until the process ends.
#include <cstdint>

#include "core/atoms.h"

struct Texture;

struct ConsoleColour {
    int32_t background[4];  // R, G, B, A, each 0 to 255
    int32_t foreground[3];  // R, G, B
};

constexpr int32_t consoleColourCount = 16;
constexpr int32_t consoleTabStopCount = 16;
// Grids beyond these sizes are refused; the console is then not made.
constexpr int32_t consoleMaxSide = 4096;
constexpr int64_t consoleMaxCells = int64_t(1) << 22;
// The cell of the built-in font, used when a console's font gives no size.
constexpr int32_t consoleDefaultCellWidth = 8;
constexpr int32_t consoleDefaultCellHeight = 16;

struct TextConsole {
    Atom name;
    uint8_t* chars;   // columns x rows character codes, row after row (a managed block)
    int8_t* colours;  // colour index of each cell, same shape (a managed block)
    int32_t columns, rows;
    int32_t x, y;           // top-left corner on the screen
    int32_t width, height;  // the console's rectangle in pixels
    int32_t viewColumn, viewRow;  // first grid cell shown at the rectangle's top-left
    uint8_t autoscroll;           // the view follows the cursor row on newline
    ConsoleColour colourEntries[consoleColourCount];
    int32_t tabStops[consoleTabStopCount];
    int32_t tabStep;  // spacing of the stops beyond the table
    // The cursor may stand outside the grid; what falls outside is dropped.
    int32_t cursorColumn, cursorRow;
    int32_t tabIndex;  // stop the cursor last moved to in this line
    int32_t currentColour;
    float opacity;  // 0 to 1: scales background alpha, sets text alpha
    uint8_t fastRender;
    uint8_t visible;
    uint8_t wrap;  // printed text that passes the last column goes on in the next row
    TextConsole* next;
    // Handle of the font texture, 0 for the built-in font. A handle, not a
    // pointer: textures are freed at every game start while consoles live on.
    uint32_t font;
    int32_t cellHeight, cellWidth;
    uint32_t handle;  // object-table handle scripts hold
};

struct Brush;

struct ConsoleList {
    TextConsole* head;
    TextConsole* tail;
    uint32_t defaultFont;  // "SYSTEM_FONT", looked up anew by every drawConsoles
    Brush* textBrush;      // draws the letters, made at the first draw
};

extern ConsoleList consoleList;

// A new console (engine-object kind 6) at the end of the list, with its grids
// blank; null unless 1 <= columns, rows <= consoleMaxSide and the grid holds
// at most consoleMaxCells cells.
TextConsole* createConsole(Atom name, int32_t columns, int32_t rows);
void consoleInit(TextConsole* console);
// Blank grids, cursor home, colour 0; the view goes home only with autoscroll.
void consoleClear(TextConsole* console);

// Prints at the cursor: a tab moves to the next stop, a line feed starts a
// new line; every other byte is a character. A null console or text, or a
// length of 0 or less, prints nothing. On a console that wraps, a run that
// would pass the last column breaks at its last blank that still fits (the
// blank is dropped), or at the last column when none does.
void consolePrint(TextConsole* console, const char* text, int32_t length);
void consoleWriteRun(TextConsole* console, const char* text, int32_t length);
void consoleBlankTo(TextConsole* console, int32_t column);
void consoleFillRow(TextConsole* console, uint8_t fill);
void consoleNewline(TextConsole* console);
void consoleScroll(TextConsole* console);
void consoleTab(TextConsole* console);
// Moves to stop k (0 to 15 from the table, beyond as (k + 1) x tab step); a
// negative k does nothing.
void consoleTabTo(TextConsole* console, int32_t k);
// The column of stop k (k >= 0), saturated to the 32-bit range.
int32_t consoleTabColumn(const TextConsole* console, int64_t k);

// Takes a font texture (null: the built-in font) and its cell: the width of a
// space and the line height, 8 x 16 when either is not positive.
void consoleSetFont(TextConsole* console, Texture* font);
// The console's own font texture; null for the built-in font. A font that was
// freed or emptied since is forgotten here, with the cell back at 8 x 16.
Texture* consoleFont(TextConsole* console);

// Draws every visible console over the screen, first created underneath.
void drawConsoles();
// The same with one console (null for none) drawn last, over all the others.
void drawConsolesUnder(TextConsole* topmost);
// A digest of what drawConsoles draws from: each visible console's place,
// view, colours and cells. Equal digests mean an unchanged picture.
uint64_t consolesDigest();
void consoleDraw(TextConsole* console);

// Fills the core's console hook so that log sinks print into their consoles.
void textConsoleInstall();
