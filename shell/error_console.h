#pragma once
// The error console: the console the default log prints into, laid out to
// fit the game's screen and wrapping its lines there. It comes up over the
// game once something went wrong (a compile error, a line of the diagnostics
// channel, a game that cannot run); from then on the console key hides it
// and shows it again, and the game no longer sees that key.
#include <cstdint>

// F12, which games rarely bind.
inline constexpr int32_t errorConsoleKey = 293;

struct ErrorConsoleState {
    uint8_t armed;  // the console came up; the key is the console's from then on
};

extern ErrorConsoleState errorConsoleState;

// The console's rectangle and grid on a screen of the given game pixels: a
// margin of 10 pixels where the screen is large enough, whole cells of the
// built-in font inside it, at least 65 rows.
struct ErrorConsoleLayout {
    int32_t x, y, width, height;
    int32_t columns, rows;
    int32_t visibleRows;
};
ErrorConsoleLayout errorConsoleLayout(int32_t screenWidth, int32_t screenHeight);

// The hidden console "error" at the start-up screen size with the emblem
// and the channel's lines so far printed into it; every text of the default
// log lands in it from then on.
void errorConsoleCreate();
// Shows the console the first time something went wrong: compile errors
// were logged, the diagnostics channel printed, or the console was made
// visible because the game cannot run. Once a frame and after the start.
void errorConsoleFollow();
// A key went down: the console key, once the console came up, hides or
// shows it; true when the press was taken so.
bool errorConsoleKeyPressed(int32_t code);
// True for the console key once the console came up: the game reads it as
// released.
bool errorConsoleHoldsKey(int32_t code);
// Forgets that the console came up (tests).
void errorConsoleReset();
