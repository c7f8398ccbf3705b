#include "data/hooks.h"

#include "data/chunk_stream.h"

static void busyRedrawNone(int32_t) {}
static void busyBlendsNone(int32_t, int32_t) {}
static bool modulesCompileNone(const char*) { return true; }
static bool modulesSaveEmpty(ChunkStream* stream) {
    int32_t none = 0;
    return streamWriteInts(stream, &none, 1);
}
static bool modulesLoadNone(ChunkStream*) { return true; }

DataHooks dataHooks = {busyRedrawNone, busyBlendsNone, modulesCompileNone, modulesSaveEmpty, modulesLoadNone};
BusySignalState busySignal;
