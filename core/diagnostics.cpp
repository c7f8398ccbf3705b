/*
 * Turns raised rows into finished lines, drops repeats, and sends the rest to standard error and
 * the default log. The raising functions meet in report, which builds the text, filters it, counts
 * it and hands it to emit. One state object holds the sets, counters and site hook. The first
 * accepted line registers diagFinish as an exit step, which reports how many lines the cap held
 * back.
 */
#include "core/diagnostics.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/core_messages.h"
#include "core/log_sink.h"
#include "core/startup.h"

namespace {

struct DiagState {
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> errorSites;  // "FILE:LINE" of each compile error
    std::vector<std::string> lines;  // printed this run, in order
    int32_t printed = 0;
    int32_t dropped = 0;
    int32_t warnings = 0;  // distinct warning lines, printed or over the cap
    int32_t errors = 0;
    bool finishRegistered = false;
    bool stderrOff = false;
    DiagSiteHook siteHook = nullptr;
};

DiagState& diagState() {
    static DiagState* state = new DiagState;  // outlives every exit step that reports
    return *state;
}

const char* levelWord(DiagLevel level) { return level == DiagLevel::error ? "error" : "warning"; }

}  // namespace

// The character after the folder must be a slash: in /home/g, /home/g/a.tme becomes a.tme, but
// /home/game/a.tme stays whole.
std::string diagRelativeFile(const char* file) {
    if (file[0] != '/') return file;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return file;
    size_t n = strlen(cwd);
    if (strncmp(file, cwd, n) == 0 && file[n] == '/') return file + n + 1;
    return file;
}

std::string diagFirstWhere(const char* firstFile, int32_t firstLine, const char* file) {
    std::string first = firstFile ? firstFile : "", here = file ? file : "";
    if (first == here) return "line " + std::to_string(firstLine);
    size_t shared = 0;
    for (size_t i = 0; i < first.size() && i < here.size() && first[i] == here[i]; i++)
        if (first[i] == '/') shared = i + 1;
    return first.substr(shared) + (firstLine > 0 ? ":" + std::to_string(firstLine) : "");
}

namespace {

void emit(const std::string& line) {
    DiagState& d = diagState();
    if (!d.stderrOff) {
        fputs(line.c_str(), stderr);
        fflush(stderr);
    }
    logSinkWriteText(&defaultLog, line.c_str());
}

void registerFinish() {
    DiagState& d = diagState();
    if (d.finishRegistered) return;
    d.finishRegistered = true;
    coreExitStepAdd(diagFinish);
}

std::string siteText(const char* file, int32_t line) { return diagRelativeFile(file) + ":" + std::to_string(line); }

void report(DiagLevel level, const char* file, int32_t line, const std::string& message) {
    DiagState& d = diagState();
    std::string text;
    if (file && *file) {
        text = line > 0 ? siteText(file, line) : diagRelativeFile(file);
        if (line > 0) {
            // What a line that did not compile does later follows from that
            // error: it is named once, by the error.
            if (level == DiagLevel::error) d.errorSites.insert(text);
            else if (d.errorSites.count(text)) return;
        }
        text += ": ";
    }
    text += levelWord(level);
    text += ": ";
    text += message;
    text += '\n';
    // The level is part of the key, and repeats leave before the cap, so a line over the cap is
    // counted as dropped once.
    if (!d.seen.insert(text).second) return;
    (level == DiagLevel::error ? d.errors : d.warnings)++;
    registerFinish();
    // With 200 lines printed, the next distinct one only raises dropped to 1; it still counts as a
    // warning or error.
    if (d.printed >= diagLineCap) {
        d.dropped++;
        return;
    }
    d.printed++;
    d.lines.push_back(text);
    emit(text);
}

}  // namespace

bool diagErrorAt(const char* file, int32_t line) {
    // Builds its key with siteText as report does, so absolute and relative spellings of a file
    // match.
    return file && *file && line > 0 && diagState().errorSites.count(siteText(file, line));
}

void diagRaise(DiagLevel level, const char* file, int32_t line, const DiagText& text) {
    report(level, file, line, text.text());
}

void diagRaiseHere(DiagLevel level, const DiagText& text) {
    DiagSite site{nullptr, 0};
    // A hook that returns false may already have written to the site, so it is cleared again.
    if (!diagCurrentSite(&site)) site = DiagSite{nullptr, 0};
    report(level, site.file, site.line, text.text());
}

void diagSetSiteHook(DiagSiteHook hook) { diagState().siteHook = hook; }

bool diagCurrentSite(DiagSite* site) {
    DiagSiteHook hook = diagState().siteHook;
    return hook && hook(site);
}

int32_t diagLinesPrinted() { return diagState().printed; }

const char* diagPrintedLine(int32_t k) {
    const DiagState& d = diagState();
    // The pointer lasts until another line is stored or diagReset runs, since either can move or
    // free the string.
    return k >= 0 && size_t(k) < d.lines.size() ? d.lines[size_t(k)].c_str() : nullptr;
}
int32_t diagLinesDropped() { return diagState().dropped; }
int32_t diagWarningCount() { return diagState().warnings; }
int32_t diagErrorCount() { return diagState().errors; }

void diagFinish() {
    DiagState& d = diagState();
    if (d.dropped == 0) return;
    std::string line = diagText(CoreMsg::moreNotShown, d.dropped).text() + "\n";
    // Zeroed so that a second call prints nothing; emit is called directly, which keeps this line
    // clear of the cap and the counts.
    d.dropped = 0;
    emit(line);
}

// The site hook, the standard error switch and the exit step registration stay, so diagFinish is
// not added twice.
void diagReset() {
    DiagState& d = diagState();
    d.seen.clear();
    d.errorSites.clear();
    d.lines.clear();
    d.printed = 0;
    d.dropped = 0;
    d.warnings = 0;
    d.errors = 0;
}

void diagSetStderr(bool on) { diagState().stderrOff = !on; }
