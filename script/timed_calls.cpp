/*
 * Keeps a linked list of branch calls that wait for a countdown and then run on their target
 * objects, repeating until they are done. queueAdd makes one entry per target that has the branch,
 * and the entries of one call share a single counted copy of the arguments. queueService counts
 * down, runs what is due and is where finished entries are unlinked. The done and pause functions
 * only set flags, so running branches may use them; queueClear frees entries at once and belongs
 * outside a service pass.
 */
#include "script/timed_calls.h"

#include <cstring>
#include <new>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_census.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/hooks.h"
#include "script/script_class.h"
#include "script/script_object.h"

TimedCallQueue timedCalls = {nullptr};

namespace {

size_t argumentSize(uint8_t type) {
    // None and invalid types take no space in the record, and a size of 0 also keeps them out of
    // the rounding below.
    return valueTypeValid(type) && type != typeNone ? size_t(valueSizeByType[type]) : 0;
}

// Where argument i's cell lies (i == count: the record's end): past the
// header and the types, each cell at an offset that is a multiple of its
// size, 16 for vectors and arrays.
size_t argumentCellOffset(const uint8_t* types, int32_t count, int32_t i) {
    // The type bytes are padded to a multiple of 4: five arguments take 8 bytes.
    size_t at = sizeof(QueueArguments) + ((size_t(count) + 3) & ~size_t(3));
    for (int32_t k = 0; k < count; k++) {
        size_t size = argumentSize(types[k]);
        // Rounds up to a multiple of size, which works only for powers of two: offset 20 with a
        // 16-byte cell gives (20 + 15) & ~15 = 32.
        if (size) at = (at + size - 1) & ~(size - 1);
        if (k == i) return at;
        at += size;
    }
    // Reached when i equals count, which no k in the loop matches; argumentsCopy uses this end
    // offset as the size to allocate.
    return at;
}

const uint8_t* argumentTypes(const QueueArguments* a) { return reinterpret_cast<const uint8_t*>(a + 1); }
char* argumentCell(const QueueArguments* a, int32_t i) {
    return const_cast<char*>(reinterpret_cast<const char*>(a)) + argumentCellOffset(argumentTypes(a), a->count, i);
}

// The argument's cell as the call sees it: an ARRAY's lives in the store.
void* argumentPayload(const QueueArguments* a, int32_t i) {
    void* cell = argumentCell(a, i);
    // The record holds only a pointer for an ARRAY, so one more step leads to its header. The old
    // address is passed by value before the copy overwrites the variable.
    if (argumentTypes(a)[i] == typeArray) memcpy(&cell, cell, sizeof cell);
    return cell;
}

uint8_t argumentType(Value a) {
    // A typed value with a null payload is stored as none, so the copying code can read payloads
    // without testing them.
    return valueTypeValid(a.type) && a.type != typeNone && a.payload ? uint8_t(a.type) : uint8_t(typeNone);
}

// One copy of a call's arguments: scalars in fresh cells, arrays sharing
// their blocks, ARRAY elements that live in temporaries copied in.
QueueArguments* argumentsCopy(const Value* arguments, int32_t count) {
    // No arguments means no record at all; argumentsRelease and queueArgument both accept the
    // null.
    if (count <= 0) return nullptr;
    uint8_t types[256];
    uint8_t* kinds = count <= 256 ? types : static_cast<uint8_t*>(memHeapAlloc(size_t(count)));
    for (int32_t i = 0; i < count; i++) kinds[i] = argumentType(arguments[i]);
    size_t bytes = argumentCellOffset(kinds, count, count);
    // The zeroed memory matters: array headers must start empty before they take a share, and
    // store must be null until an ARRAY needs it. The owner count is also 0 here and is set by
    // queueAdd.
    auto* copy = static_cast<QueueArguments*>(memHeapAllocZero(bytes));
    copy->count = count;
    memcpy(copy + 1, kinds, size_t(count));
    if (kinds != types) memHeapFree(kinds);
    for (int32_t i = 0; i < count; i++) {
        Value a = arguments[i];
        uint8_t type = argumentTypes(copy)[i];
        char* cell = argumentCell(copy, i);
        if (type == typeNone) continue;
        if (type == typeArray) {
            // The store is made at the first ARRAY argument and serves the later ones too, so
            // calls without one never pay for it.
            if (!copy->store) {
                copy->store = static_cast<VariableSet*>(memHeapAllocZero(sizeof(VariableSet)));
                variableSetInit(copy->store, variableSetMemberShift);
            }
            Value v = variableSetAllocValue(copy->store, typeArray, 0);
            arrayCellShare(valueArrayCell(v), valueArrayCell(a));
            // Temporaries are rewound long before a delayed call runs, so elements still living
            // there must move into the store.
            valueDetachElements(copy->store, valueValuesCell(v));
            memcpy(cell, &v.payload, sizeof v.payload);
        } else if (valueIsArrayType(type)) {
            arrayCellShare(reinterpret_cast<ArrayCell*>(cell), valueArrayCell(a));
        } else {
            memcpy(cell, a.payload, size_t(valueSizeByType[type]));
        }
    }
    return copy;
}

void argumentsRelease(QueueArguments* arguments) {
    // Each entry holds one ownership, and so does a call in progress; only the last release goes
    // on to free the record.
    if (!arguments || --arguments->owners > 0) return;
    for (int32_t i = 0; i < arguments->count; i++) {
        uint8_t type = argumentTypes(arguments)[i];
        // ARRAY headers belong to the store and go with it below; releasing them here as well
        // would drop their share twice.
        if (valueIsArrayType(type) && type != typeArray)
            arrayCellRelease(reinterpret_cast<ArrayCell*>(argumentCell(arguments, i)));
    }
    if (arguments->store) {
        variableSetRelease(arguments->store);
        memHeapFree(arguments->store);
    }
    memHeapFree(arguments);
}

// Entries and their arguments sit outside the managed blocks: their handles
// are handed to the object census here.
void queueCensus() {
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next) {
        objectCensusSeeWords(&e->target, sizeof e->target);
        if (QueueArguments* a = e->arguments)
            for (int32_t i = 0; i < a->count; i++)
                objectCensusSeeWords(argumentCell(a, i), argumentSize(argumentTypes(a)[i]));
    }
}

void entryDestroy(QueueEntry* entry) {
    argumentsRelease(entry->arguments);
    memHeapFree(entry);
}

// The object behind the entry, or null once it is gone or deleted.
ScriptObject* entryTarget(const QueueEntry* entry) {
    // The handle is looked up anew each time, since the object can disappear while the entry
    // waits.
    ScriptObject* object = scriptObjectGet(entry->target);
    return object && !(object->stateFlags & objectDeleted) ? object : nullptr;
}

// Runs the entry's branch on its target, the target also being the caller.
Value entryCall(QueueEntry* entry) {
    CallRecord record = {};
    record.calledName = entry->branch->name;
    // The call reads its arguments as Values on the queued cells; they stay
    // while it runs.
    Value few[16];
    Value* values = few;
    if (QueueArguments* a = entry->arguments) {
        // Up to 16 arguments use the stack array; the larger block is freed once the branch has
        // returned.
        if (a->count > 16) values = static_cast<Value*>(memHeapAlloc(sizeof(Value) * size_t(a->count)));
        for (int32_t i = 0; i < a->count; i++) values[i] = queueArgument(a, i);
        record.args.data = values;
        record.args.count = a->count;
    }
    record.chainLevel = entry->chainPosition;
    record.caller = entry->target;
    record.target = entry->target;
    branchRun(entry->branch, &record);
    if (values != few) memHeapFree(values);
    return Value{record.resultType, record.result};
}

// Whether the entry is done after this frame.
bool entryService(QueueEntry* entry) {
    if (entry->done) return true;
    // Tested before the pause flag, so a paused entry whose target is gone still leaves the queue.
    if (!entryTarget(entry)) {
        entry->done = 1;
        return true;
    }
    if (entry->paused) return false;
    // With a delay of 100 and frames of 30 the countdown goes 70, 40, 10, -20, and the call runs
    // on the fourth pass. A paused entry does not get here and keeps its remaining time.
    entry->countdown = intSub(entry->countdown, scriptFrameClock.frameDuration);
    if (entry->countdown > 0) return false;
    // The arguments stay while the call runs, whatever it does to the queue.
    QueueArguments* arguments = entry->arguments;
    if (arguments) arguments->owners++;
    Value result = entryCall(entry);
    // An integer result sets the next interval, and 0 ends the entry. It is added to the countdown
    // rather than replacing it, so the overshoot is carried: -20 with a result of 100 leaves 80. A
    // negative result leaves the entry due again on the next pass.
    if (result.type == typeInteger && result.payload) {
        int32_t d = *valueIntegerCell(result);
        entry->countdown = intAdd(entry->countdown, d);
        entry->interval = d;
        if (d == 0) entry->done = 1;
    } else {
        // Without an integer result the entry repeats at its last interval, which is the original
        // delay until a result changes it.
        entry->countdown = intAdd(entry->countdown, entry->interval);
    }
    argumentsRelease(arguments);
    // The flag is read again after the call, because the branch may have marked its own entry
    // done.
    return entry->done != 0;
}

bool handleIn(uint32_t handle, const SharedArray<uint32_t>& list) {
    for (int32_t i = 0; i < list.count; i++)
        if (list.data[i] == handle) return true;
    return false;
}

// Applies the change to every entry the test accepts.
template <typename Test, typename Change>
void queueEach(Test test, Change change) {
    // The change must not unlink or free the entry, since the loop reads its next pointer
    // afterwards.
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next)
        if (test(e)) change(e);
}

void markDone(QueueEntry* e) { e->done = 1; }

}  // namespace

// A target listed twice gets two entries. Targets that are gone, have no branch table or lack the
// branch are skipped without notice.
void queueAdd(Atom message, int32_t delay, int32_t tag, const SharedArray<uint32_t>& targets,
              const Value* arguments, int32_t argumentCount) {
    QueueEntry* first = nullptr;
    QueueEntry** tail = &first;
    int32_t made = 0;
    for (int32_t i = 0; i < targets.count; i++) {
        ScriptObject* object = scriptObjectGet(targets.data[i]);
        if (!object || !object->scriptClass || !object->scriptClass->branchTable) continue;
        int32_t position = 0;
        Branch* branch = branchTableFind(object->scriptClass->branchTable, &position, message);
        if (!branch) continue;
        // The delay is given twice, as first countdown and as repeat interval. The initialisers
        // are positional and must follow the field order of QueueEntry.
        auto* entry = new (memHeapAlloc(sizeof(QueueEntry)))
            QueueEntry{nullptr, object->handle, branch, position, message, nullptr, delay, delay, tag, 0, 0};
        *tail = entry;
        tail = &entry->next;
        made++;
    }
    if (!first) return;
    objectCensusAddSource(queueCensus);
    QueueArguments* copy = argumentsCopy(arguments, argumentCount);
    // One ownership per entry made, not per target asked for: with three targets and one skipped
    // it is 2, and the second release frees the record.
    if (copy) copy->owners = made;
    for (QueueEntry* e = first; e; e = e->next) e->arguments = copy;
    *tail = timedCalls.queueHead;
    // The last new entry already points at the old head, so the new ones stand in front in target
    // order.
    timedCalls.queueHead = first;
}

void queueService() {
    // link addresses the pointer that leads to the entry, so unlinking the head and unlinking a
    // later entry are the same assignment.
    QueueEntry** link = &timedCalls.queueHead;
    while (QueueEntry* entry = *link) {
        bool done = entryService(entry);
        // Calls may have put new entries in front of the queue; they wait
        // for the next pass, and the entry's link is found again behind them.
        if (*link != entry) {
            // Needed only when the entry was the head: a later one is reached through its
            // predecessor's next pointer, which additions in front leave alone.
            link = &timedCalls.queueHead;
            while (*link != entry) link = &(*link)->next;
        }
        if (done) {
            *link = entry->next;
            entryDestroy(entry);
        } else {
            link = &entry->next;
        }
    }
}

void queueClear() {
    QueueEntry* e = timedCalls.queueHead;
    // The head is cleared first, so the queue already reads as empty while its entries are
    // destroyed.
    timedCalls.queueHead = nullptr;
    while (e) {
        QueueEntry* next = e->next;
        entryDestroy(e);
        e = next;
    }
}

bool queueTargetClassIn(uint32_t target, const SharedArray<Atom>& classes) {
    ScriptObject* object = scriptObjectGet(target);
    if (!object || !object->scriptClass) return false;
    // Compares the class's own name and its baseType, and looks no further up.
    for (int32_t i = 0; i < classes.count; i++)
        if (classes.data[i] == object->scriptClass->baseType || classes.data[i] == object->scriptClass->name)
            return true;
    return false;
}

void queueDoneAll() {
    queueEach([](QueueEntry*) { return true; }, markDone);
}
void queueDoneByMessage(Atom message) {
    queueEach([&](QueueEntry* e) { return e->message == message; }, markDone);
}
void queueDoneByClass(const SharedArray<Atom>& classes) {
    // The class is looked up now, not when the entry was queued, so an entry whose object is gone
    // does not match.
    queueEach([&](QueueEntry* e) { return queueTargetClassIn(e->target, classes); }, markDone);
}
void queueDoneByClassMessage(const SharedArray<Atom>& classes, Atom message) {
    queueEach([&](QueueEntry* e) { return e->message == message && queueTargetClassIn(e->target, classes); },
              markDone);
}
void queueDoneByTarget(const SharedArray<uint32_t>& targets) {
    // Compares handles alone, so it also matches targets that no longer exist.
    queueEach([&](QueueEntry* e) { return handleIn(e->target, targets); }, markDone);
}
void queueDoneByTargetMessage(const SharedArray<uint32_t>& targets, Atom message) {
    queueEach([&](QueueEntry* e) { return e->message == message && handleIn(e->target, targets); }, markDone);
}

void queuePauseAll(bool paused) {
    // The flag is set, not counted: one call with false resumes an entry however often it was
    // paused.
    queueEach([](QueueEntry*) { return true; }, [&](QueueEntry* e) { e->paused = paused; });
}
void queuePauseByMessage(Atom message, bool paused) {
    queueEach([&](QueueEntry* e) { return e->message == message; }, [&](QueueEntry* e) { e->paused = paused; });
}
void queuePauseByClass(const SharedArray<Atom>& classes, bool paused) {
    queueEach([&](QueueEntry* e) { return queueTargetClassIn(e->target, classes); },
              [&](QueueEntry* e) { e->paused = paused; });
}
void queuePauseByClassMessage(const SharedArray<Atom>& classes, Atom message, bool paused) {
    queueEach([&](QueueEntry* e) { return e->message == message && queueTargetClassIn(e->target, classes); },
              [&](QueueEntry* e) { e->paused = paused; });
}
void queuePauseByTarget(const SharedArray<uint32_t>& targets, bool paused) {
    queueEach([&](QueueEntry* e) { return handleIn(e->target, targets); },
              [&](QueueEntry* e) { e->paused = paused; });
}
void queuePauseByTargetMessage(const SharedArray<uint32_t>& targets, Atom message, bool paused) {
    queueEach([&](QueueEntry* e) { return e->message == message && handleIn(e->target, targets); },
              [&](QueueEntry* e) { e->paused = paused; });
}

Value queueArgument(const QueueArguments* arguments, int32_t i) {
    // An index out of range reads as none, so callers need not check the count first.
    if (!arguments || i < 0 || i >= arguments->count) return Value{typeNone, nullptr};
    uint8_t type = argumentTypes(arguments)[i];
    if (type == typeNone) return Value{typeNone, nullptr};
    // The payload points into the record or its store, so it is valid only while someone owns the
    // record.
    return Value{type, argumentPayload(arguments, i)};
}

int32_t queueLength() {
    int32_t n = 0;
    // Entries marked done still count until a service pass removes them.
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next) n++;
    return n;
}

void queueVisitValues(void (*visit)(Value value, void* context), void* context) {
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next) {
        if (e->done) continue;
        // The visitor gets the address of the entry's own field, not a copy of the handle.
        visit(Value{typeReference, &e->target}, context);
        // Arguments shared by several entries are visited once per entry.
        if (QueueArguments* a = e->arguments)
            for (int32_t i = 0; i < a->count; i++)
                if (Value v = queueArgument(a, i); v.type != typeNone) visit(v, context);
    }
}
