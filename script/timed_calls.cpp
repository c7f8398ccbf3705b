#include "script/timed_calls.h"

#include <cstring>
#include <new>

#include "core/int_math.h"
#include "core/memory.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/hooks.h"
#include "script/script_class.h"
#include "script/script_object.h"

TimedCallQueue timedCalls = {nullptr};

namespace {

// One copy of a call's arguments: scalars in fresh cells, arrays sharing
// their blocks, ARRAY elements that live in temporaries copied in.
QueueArguments* argumentsCopy(const Value* arguments, int32_t count) {
    if (count <= 0) return nullptr;
    QueueArguments* copy = new (memAllocDefault(int32_t(sizeof(QueueArguments)))) QueueArguments{};
    variableSetInit(&copy->store, variableSetMemberShift);
    Value* values = valueArrayAppend(&copy->values, count);
    for (int32_t i = 0; i < count; i++) {
        Value a = arguments[i];
        if (!valueTypeValid(a.type) || a.type == typeNone || !a.payload) continue;
        Value v = variableSetAllocValue(&copy->store, a.type, 0);
        if (!v.payload) continue;
        if (valueIsArrayType(a.type)) {
            arrayCellShare(valueArrayCell(v), valueArrayCell(a));
            if (a.type == typeArray) valueDetachElements(&copy->store, valueValuesCell(v));
        } else {
            memcpy(v.payload, a.payload, size_t(valueSizeByType[a.type]));
        }
        values[i] = v;
    }
    return copy;
}

void argumentsRelease(QueueArguments* arguments) {
    if (!arguments || --arguments->owners > 0) return;
    variableSetRelease(&arguments->store);
    arrayRelease(arguments->values);
    arguments->~QueueArguments();
    memFree(arguments);
}

void entryDestroy(QueueEntry* entry) {
    argumentsRelease(entry->arguments);
    memFree(entry);
}

// The object behind the entry, or null once it is gone or deleted.
ScriptObject* entryTarget(const QueueEntry* entry) {
    ScriptObject* object = scriptObjectGet(entry->target);
    return object && !(object->stateFlags & objectDeleted) ? object : nullptr;
}

// Runs the entry's branch on its target, the target also being the caller.
Value entryCall(QueueEntry* entry) {
    CallRecord record = {};
    record.calledName = entry->branch->name;
    if (QueueArguments* a = entry->arguments) {
        record.args.data = a->values.data;
        record.args.count = a->values.count;
    }
    record.chainLevel = entry->chainPosition;
    record.caller = entry->target;
    record.target = entry->target;
    branchRun(entry->branch, &record);
    return Value{record.resultType, record.result};
}

// Whether the entry is done after this frame.
bool entryService(QueueEntry* entry) {
    if (entry->done) return true;
    if (!entryTarget(entry)) {
        entry->done = 1;
        return true;
    }
    if (entry->paused) return false;
    entry->countdown = intSub(entry->countdown, scriptFrameClock.frameDuration);
    if (entry->countdown > 0) return false;
    // The arguments stay while the call runs, whatever it does to the queue.
    QueueArguments* arguments = entry->arguments;
    if (arguments) arguments->owners++;
    Value result = entryCall(entry);
    if (result.type == typeInteger && result.payload) {
        int32_t d = *valueIntegerCell(result);
        entry->countdown = intAdd(entry->countdown, d);
        entry->interval = d;
        if (d == 0) entry->done = 1;
    } else {
        entry->countdown = intAdd(entry->countdown, entry->interval);
    }
    argumentsRelease(arguments);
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
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next)
        if (test(e)) change(e);
}

void markDone(QueueEntry* e) { e->done = 1; }

}  // namespace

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
        auto* entry = new (memAllocDefault(int32_t(sizeof(QueueEntry))))
            QueueEntry{nullptr, object->handle, branch, position, message, nullptr, delay, delay, tag, 0, 0};
        *tail = entry;
        tail = &entry->next;
        made++;
    }
    if (!first) return;
    QueueArguments* copy = argumentsCopy(arguments, argumentCount);
    if (copy) copy->owners = made;
    for (QueueEntry* e = first; e; e = e->next) e->arguments = copy;
    *tail = timedCalls.queueHead;
    timedCalls.queueHead = first;
}

void queueService() {
    QueueEntry** link = &timedCalls.queueHead;
    while (QueueEntry* entry = *link) {
        bool done = entryService(entry);
        // Calls may have put new entries in front of the queue; they wait
        // for the next pass, and the entry's link is found again behind them.
        if (*link != entry) {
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
    queueEach([&](QueueEntry* e) { return queueTargetClassIn(e->target, classes); }, markDone);
}
void queueDoneByClassMessage(const SharedArray<Atom>& classes, Atom message) {
    queueEach([&](QueueEntry* e) { return e->message == message && queueTargetClassIn(e->target, classes); },
              markDone);
}
void queueDoneByTarget(const SharedArray<uint32_t>& targets) {
    queueEach([&](QueueEntry* e) { return handleIn(e->target, targets); }, markDone);
}
void queueDoneByTargetMessage(const SharedArray<uint32_t>& targets, Atom message) {
    queueEach([&](QueueEntry* e) { return e->message == message && handleIn(e->target, targets); }, markDone);
}

void queuePauseAll(bool paused) {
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

int32_t queueLength() {
    int32_t n = 0;
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next) n++;
    return n;
}

void queueVisitValues(void (*visit)(Value value, void* context), void* context) {
    for (QueueEntry* e = timedCalls.queueHead; e; e = e->next) {
        if (e->done) continue;
        visit(Value{typeReference, &e->target}, context);
        // Arguments shared by several entries are visited once per entry.
        if (QueueArguments* a = e->arguments)
            for (int32_t i = 0; i < a->values.count; i++)
                if (a->values.data[i].type != typeNone) visit(a->values.data[i], context);
    }
}
