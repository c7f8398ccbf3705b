#pragma once
// Stopping a script on the user's request. The shell sets scriptStopFlag
// (script/step_budget.h) from its signal handlers and its watchdog; the
// first loop, call or built-in check that sees it sets the return flag of
// every running frame, so no further statement runs, and keeps the node it
// met so the shell can say where the script was.
#include <cstdint>

struct CodeNode;

struct ScriptStopState {
    const CodeNode* site;  // the first node met once a stop was set; null before
    uint8_t stopped;       // a run was stopped since the last scriptStopClear
    // The window program's look at its pending events, for the watchdog's
    // request: true when the window was asked to close. Null elsewhere.
    bool (*windowCloseRequested)();
};

extern ScriptStopState scriptStop;

// True when a stop has been asked for (not merely a look at the window).
bool scriptStopPending();
// Where the script was when it stopped, as one diagnostics line naming the
// branch (or eval) and its source line; nothing when no script ran.
void scriptStopReport();
// Lets scripts run again (the shutdown's "quit" and "shutdown").
void scriptStopClear();
