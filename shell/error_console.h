#pragma once
// The error console: the console the default log prints into, laid out to
// fit the game's screen and wrapping its lines there. It comes up over the
// game by itself for compile errors and a game that cannot run. A warning
// leaves the picture to the game: a one-line notice at the bottom edge counts
// the warnings so far for three seconds of the frame clock. From the first of
// either on, the console key shows the console and hides it again, and the
// game no longer sees that key.
#include <cstdint>
#include <string>

// F12, which games rarely bind.
inline constexpr int32_t errorConsoleKey = 293;

struct ErrorConsoleState {
    uint8_t armed;            // something went wrong; the key is the console's from then on
    uint8_t shown;            // the console came up by itself once
    int32_t warningsNoticed;  // the warning count the notice shows
    uint32_t noticeUntil;     // frame-clock tick at which the notice goes
};

// How long the notice of new warnings stays, in frame-clock milliseconds.
inline constexpr uint32_t errorNoticeMilliseconds = 3000;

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
// Shows the console the first time compile errors were logged or the game
// cannot run (the console was made visible); starts the notice when the
// channel counted new warnings. Once a frame and after the start.
void errorConsoleFollow();
// " 2 warnings: F12 shows them", shorter where fewer columns are given
// ("2 warnings: F12", then cut); empty for none.
std::string errorNoticeText(int32_t warnings, int32_t columns);
// Draws the notice over the bottom rows of the screen while it lasts and
// the console is hidden.
void errorNoticeDraw();
// A key went down: the console key, once the console came up, hides or
// shows it; true when the press was taken so.
bool errorConsoleKeyPressed(int32_t code);
// True for the console key once the console came up: the game reads it as
// released.
bool errorConsoleHoldsKey(int32_t code);
// Forgets that the console came up (tests).
void errorConsoleReset();
