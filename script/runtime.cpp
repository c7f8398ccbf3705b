#include "script/bind_checks.h"
#include "script/runtime.h"

#include <clocale>
#include <cstring>

#include "core/arena.h"
#include "core/log_sink.h"
#include "core/memory.h"
#include "core/object_census.h"
#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/hooks.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/database_scripts.h"
#include "script/global_sets.h"
#include "script/globals.h"
#include "script/instances.h"
#include "script/module.h"
#include "script/module_stream.h"
#include "script/saved_state.h"
#include "script/settings_reads.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/timed_calls.h"
#include "script/variable_set.h"

RuntimeState runtimeState;

void (*collectorTestRoots)() = nullptr;

namespace {

// ARRAY values may nest, even inside themselves; the walks follow them this deep.
constexpr int32_t kArrayNestingLimit = 16;

// Weight of one instance visit for the loading indicator.
constexpr int32_t kCollectorBusyWeight = 250;

void runtimeAtoms() {
    RuntimeState& r = runtimeState;
    if (r.atomBootup) return;
    r.atomBootup = atomIntern("bootup");
    r.atomImport = atomIntern("import");
    r.atomReboot = atomIntern("reboot");
    r.atomShutdown = atomIntern("shutdown");
}

// The entry class's static instance, reused when live, else made with
// initialising creation; none for a missing or "share" class.
uint32_t entryInstanceMake(Atom entryClass) {
    ClassEntry* entry = classFind(entryClass);
    if (!entry || entry->scriptClass->share) return 0;
    ScriptObject* object = entry->instances.count > 0 ? entry->instances.data[0] : nullptr;
    if (!object || (object->stateFlags & objectDeleted)) object = instanceGetOrCreate(entry, 0, true);
    return scriptObjectHandle(object);
}

void rebootAfresh(Atom entryClass) {
    instanceState.phaseEvent = runtimeState.atomReboot;
    setlocale(LC_ALL, "C");
    instancesClearAll();
    globalsResetFromConstants();
    runtimeState.mainInstance = entryInstanceMake(entryClass);
    instanceState.phaseEvent = 0;
}

// ---- teardown of the globals ----

// References die with the instances: REFERENCE cells become null and
// REFERENCES arrays are emptied, also inside ARRAY globals, where only the
// cells the globals own are touched.
void clearReferences(Value v, int32_t depth) {
    if (!valueHasCell(v)) return;
    if (v.type == typeReference) {
        *valueHandleCell(v) = 0;
    } else if (v.type == typeReferences) {
        arrayCellRelease(valueArrayCell(v));
    } else if (v.type == typeArray && depth < kArrayNestingLimit) {
        ArrayCell* a = valueArrayCell(v);
        for (int32_t i = 0; i < builtinCellCount(a); i++) {
            Value e = static_cast<Value*>(a->data)[i];
            if (variableSetOwnsCell(&scriptGlobals, e.payload)) clearReferences(e, depth + 1);
        }
    }
}

// ---- the collector ----

// The live instance behind a handle, for a handle the collector found in a
// value: stale and engine handles give null.
ScriptObject* instanceOfHandle(uint32_t handle) { return handle ? scriptObjectGet(handle) : nullptr; }

// A reference met by a scan: to a deleted instance it becomes null; a
// marked instance is reachable after all. True when the mark was cleared.
bool visitReference(uint32_t* cell) {
    ScriptObject* o = instanceOfHandle(*cell);
    if (!o) {
        *cell = 0;
        return false;
    }
    if (o->stateFlags & objectDeleted) {
        *cell = 0;
        return false;
    }
    if (!(o->stateFlags & objectMarked)) return false;
    o->stateFlags &= ~objectMarked;
    return true;
}

void pushItem(Value v, int32_t depth) {
    *arrayGrow(runtimeState.scanStack, 1) = CollectorItem{v, depth};
}

void pushMembers(ScriptObject* o) {
    VariableSet* members = &o->members;
    for (int32_t i = 0; i < variableSetCount(members); i++) {
        Value v = variableSetValueAt(members, i);
        if (valueHasCell(v) && (v.type == typeReference || valueIsArrayType(v.type))) pushItem(v, 0);
    }
}

void visitReferenceDeep(uint32_t* cell) {
    if (visitReference(cell)) pushMembers(scriptObjectGet(*cell));
}

// Depth first over what the instance reaches, on an explicit stack, so a
// long chain of references costs heap, not native stack.
void scanDeep(ScriptObject* root) {
    SharedArray<CollectorItem>& stack = runtimeState.scanStack;
    pushMembers(root);
    while (stack.count > 0) {
        CollectorItem item = stack.data[--stack.count];
        Value v = item.value;
        if (v.type == typeReference) {
            visitReferenceDeep(valueHandleCell(v));
            continue;
        }
        ArrayCell* a = valueArrayCell(v);
        if (!a->data) continue;
        memShrinkToFit(a->data);
        int32_t n = builtinCellCount(a);
        if (v.type == typeReferences) {
            for (int32_t i = 0; i < n; i++) visitReferenceDeep(static_cast<uint32_t*>(a->data) + i);
        } else if (v.type == typeArray && item.depth < kArrayNestingLimit) {
            // Pushed last to first, so the elements are visited in order.
            for (int32_t i = n - 1; i >= 0; i--) {
                Value e = static_cast<Value*>(a->data)[i];
                if (valueHasCell(e) && (e.type == typeReference || valueIsArrayType(e.type)))
                    pushItem(e, item.depth + 1);
            }
        }
    }
}

// Every handle cell a value holds: a REFERENCE, the elements of REFERENCES,
// and those inside ARRAY values down to the nesting limit.
template <typename Visit>
void forEachHandleCell(Value v, int32_t depth, Visit visit) {
    if (!valueHasCell(v)) return;
    if (v.type == typeReference) {
        visit(valueHandleCell(v));
        return;
    }
    if (v.type != typeReferences && v.type != typeArray) return;
    ArrayCell* a = valueArrayCell(v);
    for (int32_t i = 0; i < builtinCellCount(a); i++) {
        if (v.type == typeReferences) {
            visit(static_cast<uint32_t*>(a->data) + i);
        } else if (depth < kArrayNestingLimit) {
            forEachHandleCell(valueArrayElement(v.type, a->data, i), depth + 1, visit);
        }
    }
}

// Globals are scanned shallowly: references are checked, not followed;
// the walk over the instances follows them.
void scanShallow(Value v) {
    forEachHandleCell(v, 0, [](uint32_t* cell) { visitReference(cell); });
}

// A word of the temporaries that names a dynamic instance marked in step 1
// keeps it: the object table answers for any word, so no list is kept.
void rootWord(uint32_t word) {
    ScriptObject* o = instanceOfHandle(word);
    if (o && o->index != 0) collectorRootHandle(word);
}

void rootWords(const char* bytes, size_t length) {
    for (size_t at = 0; at + 4 <= length; at += 4) {
        uint32_t word;
        memcpy(&word, bytes + at, 4);
        rootWord(word);
    }
}

// Temporaries carry no types, so the stretch in use (not yet rewound) is
// read word by word: any word equal to a marked instance's handle keeps that
// instance. A number that happens to match only delays its collection.
void rootTemporaries(const VariableSet* set) {
    if (!set->scalarPool || !set->arrayPool) return;
    for (ArenaChunk* c = set->scalarPool->first; c; c = c == set->scalarPool->current ? nullptr : c->next)
        rootWords(arenaChunkData(c), size_t(c->used));
    for (ArenaChunk* c = set->arrayPool->first; c; c = c == set->arrayPool->current ? nullptr : c->next) {
        for (int32_t at = 0; at + int32_t(sizeof(ArrayCell)) <= c->used; at += int32_t(sizeof(ArrayCell))) {
            ArrayCell cell;
            memcpy(&cell, arenaChunkData(c) + at, sizeof cell);
            if (cell.data) rootWords(static_cast<const char*>(cell.data), memUsedSize(cell.data));
        }
    }
}

// Visits every instance in walk order (classes in list order, slots in
// index order), as the instance walk does, without its global position.
template <typename Visit>
void forEachInstance(Visit visit) {
    for (int32_t c = 0; c < classCount(); c++) {
        ClassEntry* entry = classEntryAt(c);
        for (int32_t i = 0; i < entry->instances.count; i++)
            if (ScriptObject* o = entry->instances.data[i]) visit(o);
    }
}

// Step 1: every dynamic instance is marked; the number marked.
int32_t markDynamic() {
    int32_t marked = 0;
    forEachInstance([&marked](ScriptObject* o) {
        busySignalRedraw(kCollectorBusyWeight);
        if (o->index == 0) return;
        o->stateFlags |= objectMarked;
        marked++;
    });
    return marked;
}

// Step 3: the walk in order; what stays marked becomes a candidate. The
// work list has room for every instance marked in step 1; scans may make
// no instances, but the list still grows past that room if one appears.
void walkInstances(int32_t marked) {
    SharedArray<uint32_t>& work = runtimeState.workList;
    arraySetCount(work, marked);
    int32_t n = 0;
    forEachInstance([&work, &n](ScriptObject* o) {
        busySignalRedraw(kCollectorBusyWeight);
        if (!(o->stateFlags & objectMarked)) {
            scanDeep(o);
        } else if (o->stateFlags & objectDeleted) {
            o->stateFlags &= ~objectMarked;
        } else {
            if (n == work.count) arraySetCount(work, n + 1);
            work.data[n++] = o->handle;
        }
    });
    work.count = n;
}

// A queued call's target or argument that refers to a deleted instance reads
// as null from now on: the entry then ends uncalled, the argument arrives as nul.
void forgetDeletedInQueue(Value v, void*) {
    forEachHandleCell(v, 0, [](uint32_t* cell) {
        ScriptObject* o = instanceOfHandle(*cell);
        if (o && (o->stateFlags & objectDeleted)) *cell = 0;
    });
}

void shrinkScratch(SharedArray<uint32_t>& a) {
    a.count = 0;
    if (a.data) memShrinkToFit(a.data);
}

}  // namespace

// Handles the runtime keeps in plain globals, for the object census.
static void runtimeCensus() {
    objectCensusSeeWords(&runtimeState.mainInstance, sizeof runtimeState.mainInstance);
    objectCensusSeeWords(&instanceState.lastCellOwner, sizeof instanceState.lastCellOwner);
}

void runtimeBootup(Atom entryClass) {
    objectCensusAddSource(runtimeCensus);
    runtimeAtoms();
    savedStateInstall();
    databaseScriptsInstall();
    moduleStreamInstallHooks();
    databaseSetup();
    moduleIndexBuild();
    classBuildAll();
    bindChecksRun();
    if (dataHooks.configCheckReport) dataHooks.configCheckReport(settingsReadsGather());
    setlocale(LC_ALL, "C");
    instancesClearAll();
    instanceState.phaseEvent = runtimeState.atomBootup;
    globalsResetFromConstants();
    runtimeState.mainInstance = entryInstanceMake(entryClass);
    instanceState.phaseEvent = 0;
}

void runtimeTeardown(Atom event) {
    SharedArray<uint32_t> live;
    for (ScriptObject* o = instanceFirst(); o; o = instanceNext())
        if (!(o->stateFlags & objectDeleted)) *arrayGrow(live, 1) = o->handle;
    for (int32_t i = 0; i < live.count; i++) {
        // A "free" branch may have deleted or destroyed a later one: it has
        // had its events then.
        ScriptObject* o = scriptObjectGet(live.data[i]);
        if (o && !(o->stateFlags & objectDeleted)) o->raiseEventReverse(event);
    }
    arrayRelease(live);
    for (int32_t i = 0; i < variableSetCount(&scriptGlobals); i++)
        clearReferences(variableSetValueAt(&scriptGlobals, i), 0);
    instancesClearAll();
    runtimeState.mainInstance = 0;
}

// A snapshot read off the stream: the globals and the instances it holds.
// The entry class's static instance, when the snapshot made one, is the main
// instance; nothing is made for it here.
static bool rebootFromSnapshot(ChunkStream* stream, Atom entryClass, Atom saveName) {
    instanceState.phaseEvent = runtimeState.atomImport;
    uint8_t kind = 0xff;
    bool kindRead = streamRead(stream, streamTypeChar, &kind, 1);
    bool ok = kindRead && kind == savedKindSnapshot && snapshotReadGlobals(stream) &&
              snapshotReadInstances(stream, nullptr);
    instanceState.phaseEvent = 0;
    if (!ok) {
        if (saveName) savedWarnUnread(saveName, "sys:reboot", kindRead ? kind : -1, savedKindSnapshot);
        return false;
    }
    ClassEntry* entry = classFind(entryClass);
    ScriptObject* main = entry && !entry->scriptClass->share ? instanceFindNoCreate(0, entryClass) : nullptr;
    runtimeState.mainInstance = scriptObjectHandle(main);
    return true;
}

bool runtimeReboot(ChunkStream* stream, Atom entryClass, Atom saveName) {
    runtimeAtoms();
    // A snapshot that does not read leaves nothing behind; the reboot then
    // starts afresh. The stream stays its caller's.
    if (stream && rebootFromSnapshot(stream, entryClass, saveName)) return true;
    rebootAfresh(entryClass);
    return false;
}

void runtimeShutdown() {
    runtimeAtoms();
    queueClear();  // queued calls end with the instances they call
    runtimeTeardown(runtimeState.atomShutdown);
    classTableDestroy();
    // What the game's boot and run set up ends with it: a second game in the
    // process starts with no log file, and the stored-reference form, which
    // reads through the classes just destroyed, is gone.
    logSinkCloseFile(&scriptLog);
    objectStreamRefsReset();
}

ScriptObject* runtimeMainInstance() { return instanceOfHandle(runtimeState.mainInstance); }

void collectorRootHandle(uint32_t handle) {
    ScriptObject* o = instanceOfHandle(handle);
    if (o && !(o->stateFlags & objectDeleted)) o->stateFlags &= ~objectMarked;
}

void collectorRootValue(Value v) {
    forEachHandleCell(v, 0, [](uint32_t* cell) { collectorRootHandle(*cell); });
}

void instanceCollect() {
    int32_t marked = markDynamic();
    if (marked == 0) return;
    for (int32_t i = 0; i < variableSetCount(&scriptGlobals); i++)
        scanShallow(variableSetValueAt(&scriptGlobals, i));
    rootTemporaries(&scriptTemporaries);
    rootTemporaries(&scriptReturnValues);
    if (collectorTestRoots) collectorTestRoots();
    // Queued calls are no roots: an object held only by its own calls goes.
    walkInstances(marked);
    SharedArray<uint32_t>& work = runtimeState.workList;
    for (int32_t i = 0; i < work.count; i++) {
        ScriptObject* o = scriptObjectGet(work.data[i]);
        // It keeps its mark, so the purge sends it "purge".
        if (o && (o->stateFlags & objectMarked)) o->stateFlags |= objectDeleted;
    }
    queueVisitValues(forgetDeletedInQueue, nullptr);
    shrinkScratch(work);
    runtimeState.scanStack.count = 0;
}

void builtinSysPurge(CallRecord*) { runtimeState.purgeRequested = 1; }

void builtinSysReboot(CallRecord* record) {
    runtimeState.rebootRequested = 1;
    runtimeState.rebootSaveName = callArgAtom(0, record);
}
