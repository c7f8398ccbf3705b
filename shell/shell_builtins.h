#pragma once
// The shell's answers to the layers below: its built-ins for the script
// engine (time, input, window, the loading indicator, the shutdown), and the
// command sets and mouse for the game objects' players.
#include <cstring>

#include "script/hooks.h"

// Adds the shell's providers to the script engine's providers and fills the
// game objects' hooks.
void shellBuiltinsInstall();

// Each subject's built-ins by name; null for other names.
// "frameTime", "frameTimeMS", "frameMS", "frameFPS", "frameFPSLock",
// "timeMS", "frameCount".
BuiltinHandler frameClockBuiltin(const char* name);
// "inputDevice", "inputDeviceKeyCode", "inputDeviceKeyName",
// "inputDeviceKeys", "inputDeviceJoystick", "inputStream",
// "inputStreamOpen", "inputStreamClose".
BuiltinHandler inputBuiltin(const char* name);
// "busySignal", "busySignalBlend", "busySignalColor", "busySignalSetup".
BuiltinHandler busySignalBuiltin(const char* name);
// "sys:title".
BuiltinHandler displayBuiltin(const char* name);

// One row of a subject's table and the lookup over the table.
struct NamedBuiltin {
    const char* name;
    BuiltinHandler handler;
};

template <size_t N>
BuiltinHandler namedBuiltinFind(const NamedBuiltin (&table)[N], const char* name) {
    for (const NamedBuiltin& entry : table)
        if (strcmp(entry.name, name) == 0) return entry.handler;
    return nullptr;
}
