#pragma once
// The diagnostics channel: every problem a game author can cause is one line
// "FILE:LINE: error: text" (a compile error) or "FILE:LINE: warning: text"
// (anything else), "FILE: warning: text" where no line applies. FILE is
// relative to the game's folder, LINE a source line from 1 with blank lines
// counted. Each line goes to standard error and the default log (so the error
// console); a line is printed once per run, at most diagLineCap lines a run.
// After an error at a line, warnings at that line are left out.
// The channel never changes what a game does.
#include <cstdint>
#include <string>

#include "core/diag_forms.h"

enum class DiagLevel : uint8_t { warning, error };

inline constexpr int32_t diagLineCap = 200;

// The script's current site, for problems found inside a built-in or method:
// the hook fills file (relative to the game's folder) and line and returns
// true, or returns false when no script is running.
struct DiagSite {
    const char* file;
    int32_t line;
};
using DiagSiteHook = bool (*)(DiagSite* site);

// Raises a row of a message table (core/diag_forms.h): file null or ""
// prints the text alone; line 0 or less prints "FILE: ...". An absolute file
// below the current folder is printed relative to it.
void diagRaise(DiagLevel level, const char* file, int32_t line, const DiagText& text);
// The same at the running script's site (the text alone outside a script).
void diagRaiseHere(DiagLevel level, const DiagText& text);

template <typename... A>
void diagWarning(const char* file, int32_t line, DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    diagRaise(DiagLevel::warning, file, line, diagText(row, values...));
}
template <typename... A>
void diagError(const char* file, int32_t line, DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    diagRaise(DiagLevel::error, file, line, diagText(row, values...));
}
template <typename... A>
void diagWarningHere(DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    diagRaiseHere(DiagLevel::warning, diagText(row, values...));
}

void diagSetSiteHook(DiagSiteHook hook);
// The file as a line names it: an absolute path inside the current folder
// relative to it, anything else as it is.
std::string diagRelativeFile(const char* file);
bool diagCurrentSite(DiagSite* site);
// Where a first declaration is, as a line naming a second one gives it:
// "line 4" in the same file, else the first's file past the folders both
// share and its line ("a.tme:4"; the file alone for a line of 0).
std::string diagFirstWhere(const char* firstFile, int32_t firstLine, const char* file);

// A compile error was named at the file's line this run: what that line
// does later is not named again.
bool diagErrorAt(const char* file, int32_t line);

int32_t diagLinesPrinted();  // lines printed this run, the closing count line not included
// Line k (0 to diagLinesPrinted() - 1) as printed, with its line feed; null
// outside. A log console made after the start-up's first lines shows them so.
const char* diagPrintedLine(int32_t k);
int32_t diagLinesDropped();  // lines over the cap, not printed
// Distinct warning and error lines of this run, those over the cap included.
int32_t diagWarningCount();
int32_t diagErrorCount();
// Prints "tolmi: N more diagnostics were not shown" once, when any were dropped.
void diagFinish();
// Forgets what was printed: a new run (tests).
void diagReset();
// Standard error off (tests that read the default log alone).
void diagSetStderr(bool on);
