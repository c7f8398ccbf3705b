#pragma once
// The timed-call queue: branches queued on objects after a delay in
// milliseconds, optionally again and again, counted down once per game step
// by the frame's duration. New entries go in front, so the queue runs from
// the newest to the oldest.
//
// Entries hold object handles and keep no object alive: an entry whose
// target was destroyed, or is deleted, is dropped without being called, and
// REFERENCE arguments read as null once their objects are gone.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/value.h"
#include "script/variable_set.h"

struct Branch;

// The arguments of one q:queue call, shared by the entries it made and
// freed with the last of them: one heap record holding the count, each
// argument's type and then each argument's own cell, scalars copied and
// arrays sharing their blocks. An ARRAY argument's cell lives in store
// instead (its elements are copied out of the temporaries there), and its
// slot holds a pointer to it.
struct QueueArguments {
    int32_t owners;
    int32_t count;
    VariableSet* store;  // null without ARRAY arguments
    // uint8_t types[count], then the cells, each at its own alignment
};

// The i-th argument as a Value on its queued cell (none for a missing one).
Value queueArgument(const QueueArguments* arguments, int32_t i);

// A heap record, outside the managed blocks: 56 bytes.
struct QueueEntry {
    QueueEntry* next;
    uint32_t target;  // handle of the object whose branch is called
    Branch* branch;   // the target class's branch of the message's name
    int32_t chainPosition;
    Atom message;
    QueueArguments* arguments;  // null for a call without arguments
    int32_t interval;   // ms between calls
    int32_t countdown;  // ms left until the next call
    int32_t tag;        // kept, never consulted
    uint8_t done;
    uint8_t paused;
};

struct TimedCallQueue {
    QueueEntry* queueHead;
};

extern TimedCallQueue timedCalls;

// One entry per live target (in list order) whose class has the branch;
// they go in front of the queue, sharing one copy of the arguments.
void queueAdd(Atom message, int32_t delay, int32_t tag, const SharedArray<uint32_t>& targets,
              const Value* arguments, int32_t argumentCount);
// The per-frame pass: counts down, calls what is due and drops what is done.
void queueService();
// Frees every entry at once (shutdown, tests).
void queueClear();

// Ending (done) and holding (paused set to the flag) the matching entries.
void queueDoneAll();
void queueDoneByMessage(Atom message);
void queueDoneByClass(const SharedArray<Atom>& classes);
void queueDoneByClassMessage(const SharedArray<Atom>& classes, Atom message);
void queueDoneByTarget(const SharedArray<uint32_t>& targets);
void queueDoneByTargetMessage(const SharedArray<uint32_t>& targets, Atom message);
void queuePauseAll(bool paused);
void queuePauseByMessage(Atom message, bool paused);
void queuePauseByClass(const SharedArray<Atom>& classes, bool paused);
void queuePauseByClassMessage(const SharedArray<Atom>& classes, Atom message, bool paused);
void queuePauseByTarget(const SharedArray<uint32_t>& targets, bool paused);
void queuePauseByTargetMessage(const SharedArray<uint32_t>& targets, Atom message, bool paused);

// The target's class base type or class name is in the list.
bool queueTargetClassIn(uint32_t target, const SharedArray<Atom>& classes);

int32_t queueLength();
// Hands every pending entry's target (a REFERENCE Value on the entry's own
// cell) and every argument to the visitor, which may clear a reference cell
// it is given: the collector nulls those of the instances it deleted.
void queueVisitValues(void (*visit)(Value value, void* context), void* context);
