#include "shell/error_console.h"

#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "objects/text_console.h"
#include "script/compiler_setup.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/startup.h"

ErrorConsoleState errorConsoleState;

namespace {

constexpr int32_t kMargin = 10;
constexpr int32_t kLeastRows = 65;  // the log keeps this many rows, seen or scrolled out
constexpr int32_t kEmblemWidth = 64;
constexpr int32_t kEmblemLines = 40;

struct EmblemWords {
    int32_t line;  // in the emblem of 40 lines
    const char* text;
};

const EmblemWords emblemWords[] = {
    {14, "t o l m i"},
    {17, "a runtime for two-dimensional games"},
    {19, "written in its own script language"},
    {24, "it shows what the engine logs"},
    {26, "F12 hides it and shows it again"},  // errorConsoleKey
};
constexpr int32_t kWordLines = int32_t(sizeof emblemWords / sizeof emblemWords[0]);

int32_t clampInt(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The emblem is 40 lines of up to 64 characters where the console shows 40
// rows; a smaller one holds the words alone, so the log's lines stay in view.
int32_t emblemLines(const ErrorConsoleLayout& layout) {
    return layout.visibleRows >= kEmblemLines ? kEmblemLines : kWordLines + 2;
}

// Line k of an emblem of the given size: a frame around the words, centred,
// each cut to the frame.
std::string emblemLine(int32_t k, int32_t lines, int32_t width) {
    if (width < 3) return std::string(size_t(width), '+');
    if (k == 0 || k == lines - 1) return "+" + std::string(size_t(width - 2), '-') + "+";
    std::string inner(size_t(width - 2), ' ');
    for (int32_t w = 0; w < kWordLines; w++) {
        int32_t at = lines == kEmblemLines ? emblemWords[w].line : w + 1;
        if (at != k) continue;
        std::string text = std::string(emblemWords[w].text).substr(0, inner.size());
        inner.replace((inner.size() - text.size()) / 2, text.size(), text);
    }
    return "|" + inner + "|";
}

void errorConsoleSetUp(TextConsole* console, const ErrorConsoleLayout& layout) {
    console->x = layout.x;
    console->y = layout.y;
    console->width = layout.width;
    console->height = layout.height;
    console->autoscroll = 1;
    console->wrap = 1;
    ConsoleColour& entry = console->colourEntries[1];
    entry = ConsoleColour{{0, 0, 0, 255}, {128, 128, 255}};
    console->opacity = 1.0f;
    console->fastRender = 0;
}

void emblemPrint(TextConsole* console, const ErrorConsoleLayout& layout) {
    int32_t lines = emblemLines(layout);
    int32_t width = layout.columns < kEmblemWidth ? layout.columns : kEmblemWidth;
    console->currentColour = 1;
    consoleNewline(console);
    for (int32_t k = 0; k < lines; k++) {
        std::string line = emblemLine(k, lines, width);
        consolePrint(console, line.data(), int32_t(line.size()));
        consoleNewline(console);
    }
    console->currentColour = 0;
}

// Compile errors, or the console made visible because the game cannot run.
bool consoleWanted() {
    TextConsole* console = gameLoop.errorConsole;
    return compilerState.errorsLogged > 0 || diagErrorCount() > 0 || (console && console->visible);
}

// One row of the built-in font along the bottom edge, outside the console
// list: it is drawn last, over the game's own consoles.
TextConsole* noticeConsole;

TextConsole* noticeConsoleFor(int32_t screenWidth, int32_t screenHeight) {
    const int32_t cellWidth = consoleDefaultCellWidth, cellHeight = consoleDefaultCellHeight;
    int32_t columns = clampInt(screenWidth / cellWidth, 1, consoleMaxSide);
    if (!noticeConsole) {
        noticeConsole = createConsole(atomIntern("notice"), columns, 1);
        if (!noticeConsole) return nullptr;
        noticeConsole->colourEntries[0] = ConsoleColour{{24, 24, 40, 255}, {255, 224, 96}};
        noticeConsole->opacity = 1.0f;
        noticeConsole->visible = 0;
    }
    noticeConsole->x = 0;
    noticeConsole->y = screenHeight - cellHeight;
    noticeConsole->width = screenWidth;
    noticeConsole->height = cellHeight;
    return noticeConsole;
}

// Frame-clock ticks wrap after 49 days; compared as a signed difference.
bool noticeLasts() {
    const ErrorConsoleState& s = errorConsoleState;
    return s.warningsNoticed > 0 && int32_t(s.noticeUntil - frameClock.frameStartTick) > 0;
}

}  // namespace

ErrorConsoleLayout errorConsoleLayout(int32_t screenWidth, int32_t screenHeight) {
    const int32_t cellWidth = consoleDefaultCellWidth, cellHeight = consoleDefaultCellHeight;
    // Settings may give any size; the grid stays within what a console holds.
    screenWidth = clampInt(screenWidth, 0, consoleMaxSide * cellWidth);
    screenHeight = clampInt(screenHeight, 0, consoleMaxSide * cellHeight);
    int32_t margin = screenWidth >= 16 * cellWidth && screenHeight >= 8 * cellHeight ? kMargin : 0;
    ErrorConsoleLayout layout{};
    layout.x = layout.y = margin;
    layout.columns = clampInt((screenWidth - 2 * margin) / cellWidth, 1, consoleMaxSide);
    layout.visibleRows = clampInt((screenHeight - 2 * margin) / cellHeight, 1, consoleMaxSide);
    int32_t mostRows = int32_t(consoleMaxCells / layout.columns);
    layout.rows = clampInt(layout.visibleRows > kLeastRows ? layout.visibleRows : kLeastRows, 1, mostRows);
    layout.width = layout.columns * cellWidth;
    layout.height = layout.visibleRows * cellHeight;
    return layout;
}

void errorConsoleCreate() {
    ErrorConsoleLayout layout = errorConsoleLayout(startupState.screenX, startupState.screenY);
    TextConsole* console = createConsole(atomIntern("error"), layout.columns, layout.rows);
    gameLoop.errorConsole = console;
    if (!console) return;
    errorConsoleSetUp(console, layout);
    emblemPrint(console, layout);
    // What the channel printed before there was a console (the settings are
    // read before the screen size is known) shows under the emblem.
    for (int32_t k = 0; const char* line = diagPrintedLine(k); k++) consolePrint(console, line, int32_t(strlen(line)));
    defaultLog.console = console;
    console->visible = 0;
}

void errorConsoleFollow() {
    ErrorConsoleState& s = errorConsoleState;
    if (!s.shown && consoleWanted()) {
        s.shown = s.armed = 1;
        if (gameLoop.errorConsole) gameLoop.errorConsole->visible = 1;
    }
    int32_t warnings = diagWarningCount();
    if (warnings > s.warningsNoticed) {
        s.armed = 1;
        s.warningsNoticed = warnings;
        s.noticeUntil = frameClock.frameStartTick + errorNoticeMilliseconds;
    }
}

std::string errorNoticeText(int32_t warnings, int32_t columns) {
    if (warnings <= 0 || columns <= 0) return {};
    std::string count = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    std::string forms[] = {" " + count + ": F12 shows " + (warnings == 1 ? "it" : "them"), count + ": F12", count};
    for (const std::string& form : forms)
        if (form.size() <= size_t(columns)) return form;
    return count.substr(0, size_t(columns));
}

void errorNoticeDraw() {
    TextConsole* errorConsole = gameLoop.errorConsole;
    if (!noticeLasts() || (errorConsole && errorConsole->visible)) return;
    TextConsole* notice = noticeConsoleFor(startupState.screenX, startupState.screenY);
    if (!notice) return;
    consoleClear(notice);
    std::string text = errorNoticeText(errorConsoleState.warningsNoticed, notice->columns);
    consolePrint(notice, text.data(), int32_t(text.size()));
    notice->visible = 1;
    consoleDraw(notice);
    notice->visible = 0;
}

bool errorConsoleKeyPressed(int32_t code) {
    if (!errorConsoleHoldsKey(code)) return false;
    if (TextConsole* console = gameLoop.errorConsole) console->visible = !console->visible;
    return true;
}

bool errorConsoleHoldsKey(int32_t code) { return code == errorConsoleKey && errorConsoleState.armed; }

void errorConsoleReset() { errorConsoleState = ErrorConsoleState{}; }
