#include "data/hooks.h"

static void busyRedrawNone(int32_t) {}
static void busyBlendsNone(int32_t, int32_t) {}

DataHooks dataHooks = {busyRedrawNone, busyBlendsNone};
BusySignalState busySignal;
