/*
 * Serves script calls that reach beyond the script itself: saved states, zones, class selections,
 * settings, ownership, factory handles and the timed-call queue. Each handler reads its arguments
 * from the CallRecord, has a data or script service do the work, and sets a result on the record
 * when there is one to give. Arrays that conversions and services hand back belong to the handler,
 * which releases them after use or stores them in a cell. Saving keeps a fixed order: create the
 * stream, write, close it, and then warn from the fault the write left in savedState.
 */
#include "script/builtins_system.h"

#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/save_folders.h"
#include "data/settings.h"
#include "script/builtin_registry.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/instances.h"
#include "script/run_site.h"
#include "script/run_warnings.h"
#include "script/runtime.h"
#include "script/saved_state.h"
#include "script/script_class.h"
#include "script/script_messages.h"
#include "script/script_object.h"
#include "script/timed_calls.h"

namespace {

struct SystemAtoms {
    Atom tree, append, branch, brush, texture, sprite, fx;
};

// The names stand in the order of the fields of SystemAtoms, so a new atom goes at the same place
// in both lists.
const SystemAtoms& systemAtoms() {
    return atomsInterned<SystemAtoms>("tree", "append", "branch", "brush", "texture", "sprite", "fx");
}

template <typename T>
void resultArray(CallRecord* record, uint32_t type, const T* items, int32_t count) {
    // The items are copied into a fresh temporary, so the caller still owns its own block. A count
    // of 0 sets an empty array of the type as the result and skips the memcpy, because items may
    // be null then.
    T* out = builtinResultTyped<T>(record, type, count);
    if (count > 0) memcpy(out, items, size_t(count) * sizeof(T));
}

// Takes the array: it becomes the call's result.
template <typename T>
void resultTaken(CallRecord* record, uint32_t type, SharedArray<T> items) {
    resultArray(record, type, items.data, builtinArrayCount(&items));
    // The release comes after the copy, since the block is the source of that copy.
    arrayRelease(items);
}

// A flush only for a whole save: a write that failed leaves the old file.
void saveFinish(ChunkStream* stream, bool written) {
    if (written) streamFlushClose(stream);
    else streamClose(stream);
}

}  // namespace

// ---- saved states ----

// The main instance is made last while the game boots or reboots: a snapshot
// taken before it is there saves the globals alone.
[[gnu::cold]] static void warnSnapshotWithoutMain(Atom name) {
    Atom phase = instanceState.phaseEvent;
    // The first test keeps a phase of zero, when no phase runs, from matching a boot or reboot
    // atom that is zero itself.
    bool starting = phase && (phase == runtimeState.atomBootup || phase == runtimeState.atomReboot);
    if (starting) runWarnAt(runSiteCurrent(), ScriptMsg::snapshotWhileBooting, atomName(name));
    else runWarnAt(runSiteCurrent(), ScriptMsg::snapshotWithoutMain, atomName(name));
}

// A save past a bound of what one save holds is not written: the old file
// stays, and the author learns which bound.
[[gnu::cold]] static void warnNotWritten(const char* builtin, Atom name) {
    const char* what = "";
    int32_t most = 0;
    // The fault is the one left by the write that just failed. A failure that is not one of these
    // three bounds ends in the default case without a warning from here.
    switch (savedState.writeFault) {
    case savedFaultNodes: what = "values (members, elements and references)", most = kSavedMaxNodes; break;
    case savedFaultWords: what = "numbers and atoms (four to a VECTOR)", most = kSavedMaxWords; break;
    case savedFaultDepth: what = "levels of ARRAY inside ARRAY", most = kSavedMaxArrayDepth; break;
    default: return;
    }
    runWarnAt(runSiteCurrent(), ScriptMsg::saveTooLarge, builtin, atomName(name), most, what);
}

// A name of zero opens no stream and warns of nothing. A missing main instance leads to a warning
// but does not stop the save: snapshotWrite is then told that there is none.
void builtinSysSnapshot(CallRecord* record) {
    Atom name = callArgAtom(0, record);
    if (name && !handleLive(runtimeState.mainInstance)) warnSnapshotWithoutMain(name);
    ChunkStream* stream = name ? saveCreate(name) : nullptr;
    if (!stream) return;
    bool written = snapshotWrite(stream, handleLive(runtimeState.mainInstance));
    saveFinish(stream, written);
    if (!written) warnNotWritten("sys:snapshot", name);
}

// The third argument, when it is the atom tree, widens the given objects to their closure before
// anything is written.
void builtinSysExport(CallRecord* record) {
    Atom name = callArgAtom(0, record);
    SharedArray<uint32_t> objects = callArgReferences(1, record);
    if (callArgAtom(2, record) == systemAtoms().tree) {
        // The closure is a list of its own, so the first list is released before the variable
        // takes the new one. The release at the end then frees whichever list is held.
        SharedArray<uint32_t> tree = exportTreeClosure(objects);
        arrayRelease(objects);
        objects = tree;
    }
    // Both tests come before saveCreate, so a call without a name or without objects creates no
    // save at all.
    ChunkStream* stream = name && builtinArrayCount(&objects) > 0 ? saveCreate(name) : nullptr;
    bool written = stream && exportWrite(stream, objects);
    if (stream) saveFinish(stream, written);
    if (stream && !written) warnNotWritten("sys:export", name);
    arrayRelease(objects);
}

// Reads back what sys:export wrote and gives the references of the objects read. The first byte of
// the file tells the kind of save, and a file of another kind is read no further.
void builtinSysImport(CallRecord* record) {
    Atom name = callArgAtom(0, record);
    bool append = callArgAtom(1, record) == systemAtoms().append;
    ChunkStream* stream = name ? saveOpen(name, "sys:import") : nullptr;
    if (!stream) return;
    uint8_t kind = 0xff;
    SharedArray<uint32_t> read;
    bool ok = false;
    bool kindRead = streamRead(stream, streamTypeChar, &kind, 1);
    if (kindRead && kind == savedKindExport) {
        Atom phase = instanceState.phaseEvent;
        // The phase is the import just while exportRead runs. The earlier value is put back
        // afterwards, whether or not the read worked, so an import started inside another phase
        // leaves that phase in force.
        instanceState.phaseEvent = valueSystem.atomImport;
        ok = exportRead(stream, append, &read);
        instanceState.phaseEvent = phase;
    }
    streamClose(stream);
    if (ok) {
        resultTaken(record, typeReferences, read);
        return;
    }
    // A failed read may have left references in the list, so it is released here and the call
    // gives no result.
    arrayRelease(read);
    // The kind goes out as -1 when not even the first byte could be read, which no byte from 0 to
    // 255 can be mistaken for.
    savedWarnUnread(name, "sys:import", kindRead ? kind : -1, savedKindExport);
}

void builtinSysDelete(CallRecord* record) {
    if (Atom name = callArgAtom(0, record)) saveDelete(name);
}

// One number stands for both ends of the range: (3) sets 3 to 3, (2, 5) sets 2 to 5, and no
// argument sets 0 to 0.
void builtinSysVersion(CallRecord* record) {
    int32_t n = builtinArgCount(record);
    int32_t lowest = n > 0 ? callArgInteger(0, record) : 0;
    int32_t highest = n > 1 ? callArgInteger(1, record) : lowest;
    saveSetVersionRange(lowest, highest);
}

void builtinSysGroup(CallRecord* record) {
    Atom extension = callArgAtom(0, record);
    if (!saveSetExtension(extension))
        diagWarningHere(ScriptMsg::notSaveExtension, atomName(extension), atomName(saveExtension()));
}

void builtinSysDirectory(CallRecord* record) { resultTaken(record, typeAtoms, saveList()); }

// ---- zones, classes and the registry ----

void builtinSysSelect(CallRecord* record) {
    if (Atom name = callArgAtom(0, record)) resultTaken(record, typeReferences, instancesOfClass(name));
}

void builtinZone(CallRecord* record) {
    Atom onEntry = zoneCurrent();
    if (builtinArgCount(record) > 0) {
        Atom zone = callArgAtom(0, record);
        // The record carries a zone beside the current one. Both are set, or they would disagree
        // for the rest of the call.
        record->zone = zone;
        zoneSetCurrent(zone);
    }
    callResultAtom(record, onEntry);
}

void builtinSysZones(CallRecord* record) {
    int32_t n = databaseCount();
    // The temporary's contents are undefined until the loop has filled all n places.
    Atom* out = builtinResultTyped<Atom>(record, typeAtoms, n);
    for (int32_t i = 0; i < n; i++) out[i] = databaseZoneAt(i);
}

void builtinFullname(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    callResultAtom(record, zoneQualify(callArgAtom(0, record), callArgAtom(1, record)));
}

// Answers one question, the atom branch, with the names of the built-ins. Other atoms give no
// result.
void builtinSysCaps(CallRecord* record) {
    if (callArgAtom(0, record) != systemAtoms().branch) return;
    builtinLookup(0);  // the registry fills itself on its first lookup
    const std::vector<Atom>& names = builtinRegistry.builtinNames;
    resultArray(record, typeAtoms, names.data(), int32_t(names.size()));
}

// ---- settings ----

namespace {

// The key's values replace the cell's array; a block the cell shared with
// other values is left as it was.
template <typename T>
void replaceArray(Value cell, SharedArray<T> values) {
    SharedArray<T>* array = valueTypedCell<T>(cell);
    // The cell gives up its hold on the old block and then takes the new array without a copy, so
    // the caller must not release the values afterwards.
    arrayRelease(*array);
    *array = values;
}

}  // namespace

// The third argument is default, destination and result in one: the value found is written into
// its cell, and that cell is returned. When the group cannot be selected the cell comes back
// unchanged.
void builtinIniRead(CallRecord* record) {
    if (builtinArgCount(record) < 3) return;
    Atom group = callArgAtom(0, record);
    Atom key = callArgAtom(1, record);
    Value def = callArg(2, record);
    DataRecord* main = settingsMain();
    if (def.payload && settingsSelectGroup(group)) {
        switch (def.type) {
        case typeInteger: *valueIntegerCell(def) = recordIntByName(main, key, *valueIntegerCell(def)); break;
        case typeFloat: *valueFloatCell(def) = recordFloatByName(main, key, *valueFloatCell(def)); break;
        case typeVector: {
            Vector4 d = *valueVectorCell(def);
            *valueVectorCell(def) = recordVectorByName(main, key, d.x, d.y, d.z, d.w);
            break;
        }
        case typeAtom: *valueAtomCell(def) = recordAtomByName(main, key, *valueAtomCell(def)); break;
        // The array readers take no default, so the array they return replaces the old one
        // whatever its length, unlike the single values above, which are handed in as the
        // fallback.
        case typeIntegers: replaceArray(def, recordIntsByName(main, key)); break;
        case typeFloats: replaceArray(def, recordFloatsByName(main, key)); break;
        case typeVectors: replaceArray(def, settingsVectorsByName(key)); break;
        case typeAtoms: replaceArray(def, recordAtomsByName(main, key)); break;
        default: break;
        }
    }
    builtinResultValue(record, def);
}

// ---- storage and ownership ----

namespace {

// Every element gets a cell of its own in the set, nested ARRAYs to a
// bounded depth (an ARRAY may hold itself).
void containElements(VariableSet* set, SharedArray<Value>* array, int32_t depth) {
    if (!array->data || array->count <= 0) return;
    arrayMakeUnique(*array);  // never rewrite Values another array shares
    for (int32_t i = 0; i < array->count; i++) {
        Value e = array->data[i];
        if (!e.payload || !valueTypeValid(e.type) || e.type == typeNone) continue;
        // Without this bound an ARRAY that holds itself would recurse without end. Elements of the
        // outermost array are at depth 0, so nested ARRAYs are kept up to depth
        // kSavedMaxArrayDepth - 1 and emptied at the next.
        if (e.type == typeArray && depth >= kSavedMaxArrayDepth) {
            array->data[i] = Value{typeNone, nullptr};
            continue;
        }
        Value copy = variableSetAllocValue(set, e.type, 0);
        valueCopyTable[e.type](copy.payload, e.payload);
        // The elements of a copied ARRAY may still point at cells outside the set, so the copy is
        // walked in turn.
        if (copy.type == typeArray) containElements(set, valueValuesCell(copy), depth + 1);
        array->data[i] = copy;
    }
}

}  // namespace

// With two arguments the owner comes first; with one, the value stands alone and the caller is the
// owner. The owner matters for an ARRAY alone, since its elements need cells in some object. The
// flat arrays just get a block they share with nobody, and single values pass through.
void builtinContain(CallRecord* record) {
    int32_t n = builtinArgCount(record);
    if (n < 1) return;
    uint32_t owner = n > 1 ? callArgReference(0, record) : handleLive(record->caller);
    Value v = callArg(n > 1 ? 1 : 0, record);
    if (v.payload) {
        switch (v.type) {
        case typeIntegers: arrayMakeUnique(*valueTypedCell<int32_t>(v)); break;
        case typeFloats: arrayMakeUnique(*valueTypedCell<float>(v)); break;
        case typeAtoms: arrayMakeUnique(*valueTypedCell<Atom>(v)); break;
        case typeReferences: arrayMakeUnique(*valueTypedCell<uint32_t>(v)); break;
        case typeVectors: arrayMakeUnique(*valueTypedCell<Vector4>(v)); break;
        case typeArray:
            // When the owner is not a script object the ARRAY is returned with its elements as
            // they were.
            if (ScriptObject* object = scriptObjectGet(owner)) containElements(&object->members, valueValuesCell(v), 0);
            break;
        default: break;
        }
    }
    builtinResultValue(record, v);
}

void builtinOwn(CallRecord* record) {
    void* object = callArgInstance(0, record);
    if (!object) return;
    int32_t kind = memKind(object);
    const EngineKindOps& ops = engineKindOps(kind);
    // Not every kind of engine object can have an owner; one without this operation is left alone.
    if (!ops.setOwner) return;
    uint32_t owner = builtinArgCount(record) > 1 ? callArgReference(1, record) : handleLive(record->caller);
    ops.setOwner(object, owner);
}

void builtinFactory(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    const SystemAtoms& k = systemAtoms();
    Atom kindName = callArgAtom(0, record);
    // Any other atom gives 0, which ends the call without a result.
    int32_t kind = kindName == k.brush ? 1 : kindName == k.texture ? 2 : kindName == k.sprite ? 4 : kindName == k.fx ? 5 : 0;
    if (kind == 0) return;
    Value names = callArg(1, record);
    if (!valueIsArrayType(names.type)) {
        if (uint32_t handle = scriptHooks.factoryHandleFind(kind, callArgAtom(1, record)))
            callResultInstance(record, handle);
        return;
    }
    SharedArray<Atom> list = callArgAtoms(1, record);
    int32_t count = builtinArrayCount(&list);
    uint32_t* out = builtinResultTyped<uint32_t>(record, typeInstances, count);
    // A name that is not found keeps its place as 0, so the result lines up with the names: three
    // names with the second unknown give three elements, the middle one 0. A single name that is
    // not found gives no result instead.
    for (int32_t i = 0; i < count; i++) out[i] = scriptHooks.factoryHandleFind(kind, list.data[i]);
    arrayRelease(list);
}

// ---- the timed-call queue ----

void builtinQueue(CallRecord* record) {
    // Arguments are taken from left to right: optional targets, an optional INTEGER tag, the
    // message, the delay, and then the values sent along. For (target, 7, message, 100, x) the
    // position runs 0, 1, 2, 4, and the one value left, x, goes with the message.
    int32_t n = builtinArgCount(record);
    if (n < 2) return;
    int32_t at = 0;
    SharedArray<uint32_t> targets;
    uint32_t first = callArg(0, record).type;
    if (first == typeReference || first == typeReferences) {
        targets = callArgReferences(0, record);
        at = 1;
    } else if (uint32_t self = handleLive(record->caller)) {
        *arrayGrow(targets, 1) = self;
    }
    int32_t tag = 0;
    // The type alone decides, so an INTEGER at this place is always taken as the tag and never as
    // the message.
    if (at < n && callArg(at, record).type == typeInteger) tag = callArgInteger(at++, record);
    if (at + 2 <= n) {
        Atom message = callArgAtom(at, record);
        int32_t delay = callArgInteger(at + 1, record);
        at += 2;
        queueAdd(message, delay, tag, targets, record->args.data + at, n - at);
    }
    arrayRelease(targets);
}

namespace {

// The selections of q:unqueue, q:pause and q:unpause: nothing, a class list
// or a target list, each with or without a message.
void queueSelect(CallRecord* record, bool pause, bool paused) {
    // The type of the first argument decides how the selection works. The flag pause chooses
    // between pausing and removing, and paused is read just in the first case.
    int32_t n = builtinArgCount(record);
    if (n == 0) {
        pause ? queuePauseAll(paused) : queueDoneAll();
        return;
    }
    uint32_t type = callArg(0, record).type;
    bool byClass = type == typeAtom || type == typeAtoms;
    bool byTarget = type == typeReference || type == typeReferences;
    Atom message = n > 1 ? callArgAtom(1, record) : 0;
    if (byClass) {
        SharedArray<Atom> classes = callArgAtoms(0, record);
        // The count is tested and not the message, so a second argument that converts to 0 still
        // selects by message instead of widening the call to everything of the class.
        if (n == 1) pause ? queuePauseByClass(classes, paused) : queueDoneByClass(classes);
        else pause ? queuePauseByClassMessage(classes, message, paused) : queueDoneByClassMessage(classes, message);
        arrayRelease(classes);
    } else if (byTarget) {
        SharedArray<uint32_t> targets = callArgReferences(0, record);
        if (n == 1) pause ? queuePauseByTarget(targets, paused) : queueDoneByTarget(targets);
        else pause ? queuePauseByTargetMessage(targets, message, paused) : queueDoneByTargetMessage(targets, message);
        arrayRelease(targets);
    } else if (n > 1) {
        // A first argument that is neither class nor target is a placeholder: the message alone
        // selects. Without a message such a call does nothing.
        pause ? queuePauseByMessage(message, paused) : queueDoneByMessage(message);
    }
}

}  // namespace

void builtinUnqueue(CallRecord* record) { queueSelect(record, false, false); }
void builtinPause(CallRecord* record) { queueSelect(record, true, true); }
void builtinUnpause(CallRecord* record) { queueSelect(record, true, false); }
