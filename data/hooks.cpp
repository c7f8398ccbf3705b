/*
 * Gives some hooks callable do-nothing defaults; the others start null and need a test before each
 * call.
 */
#include "data/hooks.h"

static void busyRedrawNone(int32_t) {}
static void busyBlendsNone(int32_t, int32_t) {}
static bool modulesCompileNone(const char*) { return true; }
static Atom zoneFirst() { return 0; }

DataHooks dataHooks = {busyRedrawNone, busyBlendsNone, modulesCompileNone, nullptr, nullptr, zoneFirst, nullptr, nullptr};
BusySignalState busySignal;
