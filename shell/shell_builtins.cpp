/*
 * Lets scripts set the window's caption and ask for the game to end, through one table of
 * built-ins for each subject.
 */
#include "shell/shell_builtins.h"

#include "script/call_record.h"
#include "shell/display.h"
#include "shell/game_loop.h"

namespace {

void builtinSysTitle(CallRecord* record) { displaySetCaption(callArgText(0, record)); }

// Sets a flag and returns, so the calling script runs on after it.
void builtinShutdown(CallRecord*) { gameLoop.exitRequested = 1; }

const ExportBuiltin shellBuiltinRows[] = {{"sys:shutdown", builtinShutdown}};
const ExportBuiltin displayBuiltinRows[] = {{"sys:title", builtinSysTitle, 1, "s"}};

}  // namespace

const BuiltinTable shellBuiltinTable = shellBuiltinRows;
const BuiltinTable displayBuiltinTable = displayBuiltinRows;

BuiltinHandler displayBuiltin(const char* name) { return exportBuiltinFind(displayBuiltinTable, name); }
