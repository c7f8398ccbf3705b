#pragma once
// Numeric built-ins: random numbers and the seed, sorting and sort orders,
// swapping two variables, minimum, maximum, sum, product, clipping and the
// two debugging hooks. Each is a BuiltinHandler bound by the registry.
#include "script/call_record.h"

void builtinDbgBreakpoint(CallRecord* record);  // "dbg:breakpoint"
void builtinDbgLogging(CallRecord* record);     // "dbg:logging"
void builtinRand(CallRecord* record);
void builtinRands(CallRecord* record);
// Sorted copies; FLOATS keep equal values in order and put NaN last.
void builtinSort(CallRecord* record);
void builtinIsort(CallRecord* record);
void builtinSwap(CallRecord* record);  // "v:swap"
void builtinMin(CallRecord* record);
void builtinMax(CallRecord* record);
void builtinMinmax(CallRecord* record);
void builtinSum(CallRecord* record);
void builtinMul(CallRecord* record);
void builtinClip(CallRecord* record);
