#pragma once
// The runtime life cycle: the script side of booting a game, the teardown
// that ends every instance with an event, reboot and shutdown, the collector
// that finds unreachable instances, and the purge and reboot requests that
// the frame step serves.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/call_record.h"
#include "script/value.h"

struct ChunkStream;
struct ScriptObject;

// One pending item of the collector's deep scan.
struct CollectorItem {
    Value value;
    int32_t depth;  // ARRAY nesting below the member it came from
};

struct RuntimeState {
    uint32_t mainInstance;  // handle of the entry class's static instance; 0 for none
    int32_t purgeRequested;
    uint8_t rebootRequested;
    Atom rebootSaveName;
    SharedArray<uint32_t> workList;        // collector candidates, in walk order
    SharedArray<CollectorItem> scanStack;  // the deep scan's explicit stack
    Atom atomBootup, atomImport, atomReboot, atomShutdown;
};

extern RuntimeState runtimeState;

// A test seam of the collector: extra roots handed in while a collection
// runs, through collectorRootHandle or collectorRootValue. The engine sets
// none: instances held only by engine objects, temporaries out of use or
// queued calls are no roots.
extern void (*collectorTestRoots)();

// Databases, modules, classes, locale "C", phase "bootup", globals from
// their constants and the entry class's static instance.
void runtimeBootup(Atom entryClass);
// Every live instance gets the event through its "free" branches; then
// REFERENCE values among the globals are cleared and every instance is
// destroyed without further events.
void runtimeTeardown(Atom event);
// The instances made anew: from a snapshot read off the stream (phase
// "import"; true), or else from the entry class (phase "reboot"), also when
// the stream holds no snapshot that reads; that save, when named, is then
// one line saying what was wrong.
bool runtimeReboot(ChunkStream* stream, Atom entryClass, Atom saveName = 0);
// runtimeTeardown ("shutdown"), then every class freed.
void runtimeShutdown();
// The entry class's static instance; null when there is none.
ScriptObject* runtimeMainInstance();

// Marks every instance that the roots cannot reach as deleted; instancePurge
// destroys them. Roots: static instances, globals, the temporaries in use,
// and what collectorTestRoots hands in.
void instanceCollect();
// Root sources outside the globals call these while a collection runs.
void collectorRootHandle(uint32_t handle);
void collectorRootValue(Value v);

// "sys:purge" and "sys:reboot" [save name]: requests the next frame step serves.
void builtinSysPurge(CallRecord* record);
void builtinSysReboot(CallRecord* record);
