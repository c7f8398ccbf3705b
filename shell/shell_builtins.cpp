#include "shell/shell_builtins.h"

#include "script/hooks.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/input.h"

namespace {

BuiltinHandler shellIoBuiltin(const char* name) {
    if (BuiltinHandler h = frameClockBuiltin(name)) return h;
    if (BuiltinHandler h = inputBuiltin(name)) return h;
    return displayBuiltin(name);
}

const ScriptProvider shellIoProvider = {"shell-io", shellIoBuiltin, nullptr};

}  // namespace

void shellBuiltinsInstall() { scriptProviderAdd(&shellIoProvider); }
