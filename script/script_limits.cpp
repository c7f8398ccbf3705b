/*
 * Turns each refused count, cut text or over-deep call into a warning that carries the limit it
 * met.
 */
#include "script/script_limits.h"

#include "core/diagnostics.h"
#include "script/script_messages.h"

void scriptCountRefused() {
    diagWarningHere(ScriptMsg::tooManyElements, kMaxScriptElements);
}

void scriptTextCut() { diagWarningHere(ScriptMsg::textCut, kMaxScriptElements); }

bool scriptCallRefused() {
    diagWarningHere(ScriptMsg::callsTooDeep, kMaxCallDepth);
    return false;
}
