#pragma once
// The eval built-ins: "eval" makes an empty run-time program and answers its
// handle (its position in the program list + 1), "e:compile" compiles a list
// of values into it, "e:merge" sets its merge flag, "e:link" links it (or an
// eval compiled into a module) to objects under a name, "e:clear" removes or
// resets such links, "e:find" finds a program by name. Programs live until
// exit and are never removed, so a handle stays valid for the whole run.
#include <cstdint>

#include "core/shared_array.h"
#include "script/call_record.h"

struct EvalProgram;

struct EvalProgramList {
    SharedArray<EvalProgram*> programs;  // in creation order
};

extern EvalProgramList evalProgramList;

// The program of a handle; null outside the list.
EvalProgram* evalProgramAt(int32_t handle);

void builtinEval(CallRecord* record);
void builtinEvalFind(CallRecord* record);
void builtinEvalCompile(CallRecord* record);
void builtinEvalMerge(CallRecord* record);
void builtinEvalLink(CallRecord* record);
void builtinEvalClear(CallRecord* record);
