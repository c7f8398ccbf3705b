#include "script/script_limits.h"

#include <cinttypes>

#include "core/diagnostics.h"

void scriptCountRefused() {
    diagWarningHere("more than %" PRId64 " elements asked of one array: the result is empty", kMaxScriptElements);
}

void scriptTextCut() { diagWarningHere("text longer than %" PRId64 " characters cut there", kMaxScriptElements); }

bool scriptCallRefused() {
    diagWarningHere("calls nested deeper than %d or past the native stack: the call yields none", kMaxCallDepth);
    return false;
}
