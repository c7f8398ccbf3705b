/*
 * Hands the records of the renderer, the game objects and the shell to the script engine, in that
 * order. The shell's own record carries its built-in tables and fillHooks, which connects the
 * player hand-off, the busy signal and the settings check.
 */
#include "shell/install.h"

#include "objects/objects_install.h"
#include "render/render_install.h"
#include "shell/busy_signal.h"
#include "shell/http_post.h"
#include "shell/player_handoff.h"
#include "shell/settings_check.h"
#include "shell/shell_builtins.h"
#include "shell/sound.h"

namespace {

// Where two tables answer one name, the earlier row wins.
const BuiltinTable builtins[] = {
    soundBuiltinTable,   shellBuiltinTable,      frameClockBuiltinTable, inputBuiltinTable,
    displayBuiltinTable, busySignalBuiltinTable, httpBuiltinTable,
};

void fillHooks() {
    playerHandoffInstall();
    busySignalInstall();
    settingsCheckInstall();
}

// Every upper subsystem's record, lowest first.
const ScriptExports* const layerExports[] = {&renderExports, &objectsExports, &shellExports};

}  // namespace

const ScriptExports shellExports = {"shell", builtins, {}, fillHooks};

void shellInstall() {
    static bool installed = false;
    if (installed) return;
    // Set before the loop, so a call made during installation also returns at once.
    installed = true;
    for (const ScriptExports* exports : layerExports) scriptExportsInstall(exports);
}
