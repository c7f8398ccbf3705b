// The loading indicator's built-ins: a redraw as the loading code asks for
// one, and the blends, colours and bar sizes it draws with.
#include "data/hooks.h"
#include "script/call_record.h"
#include "shell/busy_signal.h"
#include "shell/shell_builtins.h"

namespace {

void builtinBusySignal(CallRecord* r) { busySignalRedraw(callArgInteger(0, r)); }
void builtinBusySignalBlend(CallRecord* r) { busySignalBlends(int32_t(callArgAtom(0, r)), int32_t(callArgAtom(1, r))); }
void builtinBusySignalColor(CallRecord* r) {
    busySignalSetColors(uint32_t(callArgInteger(0, r)), uint32_t(callArgInteger(1, r)));
}
void builtinBusySignalSetup(CallRecord* r) {
    busySignalConfigure(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r));
}

const ExportBuiltin busySignalBuiltinRows[] = {
    {"busySignal", builtinBusySignal},
    {"busySignalBlend", builtinBusySignalBlend, 0, "aa"},
    {"busySignalColor", builtinBusySignalColor, 2, "cc"},
    {"busySignalSetup", builtinBusySignalSetup, 0, "nnn"},
};

}  // namespace

const BuiltinTable busySignalBuiltinTable = busySignalBuiltinRows;
