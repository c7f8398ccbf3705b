#pragma once
// The shell's built-ins for the script engine: time, input, window, the
// loading indicator, the shutdown.
#include "script/hooks.h"

// Each subject's built-ins, for the shell's export record.
// "sys:shutdown".
extern const BuiltinTable shellBuiltinTable;
// "frameTime", "frameTimeMS", "frameMS", "frameFPS", "frameFPSLock",
// "timeMS", "frameCount".
extern const BuiltinTable frameClockBuiltinTable;
// "inputDevice", "inputDeviceKeyCode", "inputDeviceKeyName",
// "inputDeviceKeys", "inputDeviceJoystick", "inputStream",
// "inputStreamOpen", "inputStreamClose".
extern const BuiltinTable inputBuiltinTable;
// "sys:title".
extern const BuiltinTable displayBuiltinTable;
// "busySignal", "busySignalBlend", "busySignalColor", "busySignalSetup".
extern const BuiltinTable busySignalBuiltinTable;

// A subject's built-in by name; null for other names.
BuiltinHandler frameClockBuiltin(const char* name);
BuiltinHandler inputBuiltin(const char* name);
BuiltinHandler displayBuiltin(const char* name);
